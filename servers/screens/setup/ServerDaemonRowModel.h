#pragma once

// The first row of a server's AI section: whether the daemon is installed and which version
// runs, "Set Up…" when it is missing, and "Update to …" when it is older than the daemon the app
// carries; that button installs the carried daemon over SSH and reconnects to it.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

#include <optional>

class ServerDaemonRowModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool notInstalled READ notInstalled NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit ServerDaemonRowModel(QObject *parent = nullptr);

    // "Update to <carried>" when the running version is below the carried one; none otherwise or
    // without a carried version.
    static std::optional<QString> updateTitleFor(const QString &running, const std::optional<QString> &carried);

    // Shown while the server has no daemon, or is connected with a hello.
    bool shown() const;
    bool notInstalled() const;
    QString version() const;
    QString updateTitle() const;
    bool updating() const { return m_updating; }
    QString problem() const { return m_problem.value_or(QString()); }

    // The folder the update installs from (the app's own by default) and the version it carries.
    void setCarriedFolder(const QString &folder);

    // Opens the server's Set Up sheet.
    Q_INVOKABLE void setUp();
    // Installs the carried daemon and reconnects.
    Q_INVOKABLE void update();
    QCoro::Task<void> runUpdate();

private:
    std::optional<QString> carriedVersion() const;

    bool m_updating = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_folder; // none: the app's own
};
