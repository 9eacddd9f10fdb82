#pragma once

// The Rename Server sheet: the name the app shows for a server, starting from its current name;
// nothing changes on the server.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

class RenameServerModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(bool canRename READ canRename NOTIFY changed)

public:
    explicit RenameServerModel(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &value);
    QString host() const;
    // The name trimmed of spaces and tabs is not empty.
    bool canRename() const;
    // Renames (an empty or unchanged name keeps the old one) and emits done().
    Q_INVOKABLE void rename();

Q_SIGNALS:
    void done();

protected:
    void bound() override;

private:
    QString m_name;
};
