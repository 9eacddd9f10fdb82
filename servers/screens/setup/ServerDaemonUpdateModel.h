#pragma once

// The daemon self-update section of a server's page: "Keep the Vantle Daemon up to date", the line
// under it and "Update Now". Shown while connected; reads the state ("update.get") whenever the
// connection's state changes.

#include "connection/wire/DaemonUpdate.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

#include <optional>

class ServerDaemonUpdateModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool unsupported READ unsupported NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool updateNowShown READ updateNowShown NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit ServerDaemonUpdateModel(QObject *parent = nullptr);
    ~ServerDaemonUpdateModel() override;

    // The line under the switch, if any.
    static std::optional<QString> daemonUpdateNote(const DaemonUpdate &update, bool windows);

    bool shown() const;
    bool unsupported() const;
    bool loading() const;
    bool switchOn() const;
    bool switchEnabled() const;
    QString note() const;
    bool updateNowShown() const;
    bool updating() const { return m_updating; }
    QString problem() const { return m_problem.value_or(QString()); }

    Q_INVOKABLE void setAuto(bool value);
    Q_INVOKABLE void updateNow();
    QCoro::Task<void> runSetAuto(bool value);
    QCoro::Task<void> runUpdateNow();

    // How long "Update Now" waits for the daemon's answer.
    Duration updateNowLimit = seconds(300);

protected:
    void bound() override;

private:
    void load();

    // The read of the state for the connection as it was last; cancelled when it changes again,
    // so that an answer from before the change is never shown.
    TaskHandle m_load;
    std::optional<bool> m_pending;
    bool m_updating = false;
    std::optional<QString> m_problem;
};
