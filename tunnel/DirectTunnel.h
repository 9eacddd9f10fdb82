#pragma once

// Getting the VPN allowed: the tunnel helper must be installed once, with the person's consent,
// with its one right (HelperInstall does that). DirectTunnel asks for it before every start and
// waits for it (for a limited time), keeps the state the approval card shows, words the ways a
// start fails, remembers which server the VPN is for, and passes the helper's sign notices on.
// "Direct" is the Mac's name for the build outside its store, which runs the helper itself; here
// every build does.

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/tunnel/TunnelWork.h"
#include "tunnel/HelperPasswordAsk.h"
#include "tunnel/MacVPNApproval.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
template <typename T>
class Promise;

// Installing the helper: where it is, whether it is in place with its right, and the install.
class HelperInstall {
public:
    struct Outcome {
        // needsPassword: only sudo could run the install, and it wants the person's password,
        // which the app then asks for itself; wrongPassword: sudo refused the one it was given.
        enum class Kind { installed, dismissed, failed, needsPassword, wrongPassword };
        Kind kind = Kind::installed;
        QString detail;
    };
    virtual ~HelperInstall() = default;
    // The app's own copy of the helper is there to install.
    virtual bool hasProgram() const = 0;
    // The installed helper is the app's copy and holds its right.
    virtual bool installed() const = 0;
    // Installs it, asking the person's consent; `prompting` runs once the prompt is up.
    virtual QCoro::Task<Outcome> install(std::function<void()> prompting) = 0;
    // Installs it through sudo with the password the person typed in the app, handed to sudo
    // over a pipe; the password's bytes are wiped once written.
    virtual QCoro::Task<Outcome> installWithPassword(QByteArray password) = 0;
    // The installed helper, the program a start runs.
    virtual QString installedProgram() const = 0;
    // The command that installs it by hand, for the guide.
    virtual QString manualCommand() const = 0;
    // The folder that holds the app, to show in the file manager.
    virtual QString appFolder() const = 0;
};

class DirectTunnel : public QObject {
    Q_OBJECT
public:
    class Problem : public UserError {
    public:
        explicit Problem(QString text, bool declined = false) : UserError(std::move(text)), m_declined(declined) {}
        // The person said no (dismissed the prompt, or closed the password sheet unanswered): no
        // start asks again by itself; the card offers Try Again.
        bool declined() const { return m_declined; }

    private:
        bool m_declined = false;
    };
    // How long a start waits for the helper's installation before it gives up (the install goes
    // on; a later start finds it done).
    static constexpr Duration kReadyLimit = std::chrono::seconds(120);

    DirectTunnel(HelperInstall &install, Defaults &defaults, QObject *parent = nullptr);
    ~DirectTunnel() override;

    // (approval, approvalChanged), (failure, failureChanged), (serverID, serverIDChanged),
    // (mode, modeChanged)
    const std::optional<MacVPNApproval::State> &approval() const { return m_approval; }
    const std::optional<MacVPNApproval::State> &failure() const { return m_failure; }
    std::optional<QUuid> serverID() const { return m_serverID; }
    void setServerID(std::optional<QUuid> id);
    std::optional<TunnelPlan::Mode> mode() const { return m_mode; }
    void setMode(std::optional<TunnelPlan::Mode> mode);

    // At launch: notes an installed helper as ready.
    void checkExtension();
    // Returns once the helper may run; throws Problem with the state's title otherwise, or when
    // the installation has not finished within kReadyLimit.
    QCoro::Task<void> ready();
    // Asks for the installation again (the card's Install Helper); no second one while one runs.
    void openSettings();
    QString manualCommand() const { return m_install.manualCommand(); }
    // The folder the installed helper is in (the package's own, or the one an install puts it in).
    QString helperFolder() const;

    // The last install found that only sudo could run it, with the person's password: the card
    // then offers to type it. Cleared once the helper is installed.
    bool passwordWanted() const { return m_passwordWanted; }
    // The password sheet: opened when an install needs the password, or by askPassword().
    HelperPasswordAsk &passwordAsk() { return m_passwordAsk; }
    void askPassword();
    // Installs with the typed password (wiped here once handed over); true once installed. A
    // wrong password leaves the sheet open with its mistake; any other outcome closes it.
    QCoro::Task<bool> installWithPassword(QString password);
    // The sheet closed unanswered: an install waiting for it ends, still wanting the password.
    void cancelPassword();
    QString appFolder() const { return m_install.appFolder(); }

    // A start that got past ready() failed (with the error) or stopped as it started (none).
    void vpnStartProblem(const std::exception *error);
    // The user's wording of an error of the VPN's system side.
    static QString vpnProblemText(const std::exception &error);

    // The handler run on each sign notice of the helper; replaces the one before.
    void watchSignRequests(std::function<void()> handler) { m_onSignRequest = std::move(handler); }
    // A sign notice came from the helper.
    void signRequested();

Q_SIGNALS:
    void approvalChanged();
    void failureChanged();
    void passwordWantedChanged();
    void serverIDChanged();
    void modeChanged();

private:
    void setApproval(MacVPNApproval::State state);
    void setFailure(std::optional<MacVPNApproval::State> state);
    void activate();
    // `declined`: the person said no; the waiting starts fail saying so.
    void finish(MacVPNApproval::State state, bool declined = false);
    // Ends an install with its outcome; needsPassword opens the password sheet and keeps waiting.
    void settle(const HelperInstall::Outcome &outcome);
    void setPasswordWanted(bool wanted);

    HelperInstall &m_install;
    Defaults &m_defaults;
    std::optional<MacVPNApproval::State> m_approval;
    std::optional<MacVPNApproval::State> m_failure;
    std::optional<QUuid> m_serverID;
    std::optional<TunnelPlan::Mode> m_mode;
    struct Waiter;
    QList<std::shared_ptr<Waiter>> m_waiting;
    bool m_asking = false;
    bool m_passwordWanted = false;
    HelperPasswordAsk m_passwordAsk;
    std::function<void()> m_onSignRequest;
};
