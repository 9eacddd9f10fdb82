#pragma once

// The "Notices" section of a server's page: agents running without a sandbox, and agents that
// stop when the user logs out (lingering off), and a daemon that cannot reach the account
// service itself (so pushes and relayed messages need this app), always shown while their
// condition holds; a notice dismissed in the sidebar's list can be shown there again; "Set Up…"
// when set-up can help.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

class ServerNoticesModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool sandboxShown READ sandboxShown NOTIFY changed)
    Q_PROPERTY(QString sandboxDetail READ sandboxDetail NOTIFY changed)
    // "exclamationmark.shield.fill" in orange where lingering applies, else a neutral "shield.slash".
    Q_PROPERTY(QString sandboxSymbol READ sandboxSymbol NOTIFY changed)
    Q_PROPERTY(bool sandboxWarns READ sandboxWarns NOTIFY changed)
    Q_PROPERTY(bool sandboxDismissed READ sandboxDismissed NOTIFY changed)
    Q_PROPERTY(bool lingerShown READ lingerShown NOTIFY changed)
    Q_PROPERTY(QString lingerTitle READ lingerTitle NOTIFY changed)
    Q_PROPERTY(bool lingerDismissed READ lingerDismissed NOTIFY changed)
    Q_PROPERTY(bool setUpShown READ setUpShown NOTIFY changed)
    Q_PROPERTY(bool serviceShown READ serviceShown NOTIFY changed)
    Q_PROPERTY(QString serviceTitle READ serviceTitle NOTIFY changed)
    Q_PROPERTY(QString serviceDetail READ serviceDetail NOTIFY changed)

public:
    explicit ServerNoticesModel(QObject *parent = nullptr);

    bool shown() const { return sandboxShown() || lingerShown() || serviceShown(); }
    bool sandboxShown() const;
    QString sandboxDetail() const;
    QString sandboxSymbol() const;
    bool sandboxWarns() const;
    bool sandboxDismissed() const;
    bool lingerShown() const;
    QString lingerTitle() const;
    bool lingerDismissed() const;
    bool setUpShown() const;
    // An account service is named and this server's daemon reaches it only through this app.
    bool serviceShown() const;
    QString serviceTitle() const;
    QString serviceDetail() const;

    Q_INVOKABLE void showSandboxAgain();
    Q_INVOKABLE void showLingerAgain();

protected:
    void bound() override;

private:
    // The reason the daemon gave for running agents unsandboxed; "" without one.
    QString reason() const;
};
