#pragma once

// The "SSH keys" section of a server's page: hiding the server's SSH keys from agents (the
// daemon's "ssh.set"), with a warning when no agent sandbox enforces it. Shown while the hello
// reports the setting.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

#include <optional>

class ServerSSHKeysModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool hidden READ hidden NOTIFY changed)
    Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY changed)
    Q_PROPERTY(bool warningShown READ warningShown NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)

public:
    explicit ServerSSHKeysModel(QObject *parent = nullptr);

    bool shown() const;
    // The asked value while a request runs, else the daemon's.
    bool hidden() const;
    bool toggleEnabled() const;
    bool warningShown() const;
    QString problem() const { return m_problem.value_or(QString()); }
    QString footer() const;

    Q_INVOKABLE void setHidden(bool value);
    QCoro::Task<void> runSetHidden(bool value);

private:
    std::optional<bool> m_pending;
    std::optional<QString> m_problem;
};
