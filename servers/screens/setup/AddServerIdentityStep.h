#pragma once

// The add-server wizard's identity page: the host identity the server showed, to compare on the
// server and pin, and the command that prints it there. Main thread only.

#include "core/ssh/SshTypes.h"

#include <QObject>
#include <QString>

#include <optional>

class AddServerIdentityStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    Q_PROPERTY(QString keyType READ keyType NOTIFY changed)
    Q_PROPERTY(QString checkCommand READ checkCommand NOTIFY changed)

public:
    explicit AddServerIdentityStep(QObject *parent = nullptr);

    const std::optional<HostIdentity> &identity() const { return m_identity; }
    void setIdentity(const HostIdentity &identity);

    QString fingerprint() const;
    QString keyType() const;
    QString checkCommand() const;

Q_SIGNALS:
    void changed();

private:
    std::optional<HostIdentity> m_identity;
};
