#pragma once

// The state of the Set Up sheet for one server: the phase (checking, ready, running,
// choosingKeys, finished, failed), the agents it is for, the plan of the last check, the run's
// results, the sudo password with its saving, the question before the daemon is replaced while
// chats work, and the offer of API keys after a run. It checks and runs through the server's
// connection; the sheet lays this out and reads every list and text from here. Main thread only.

#include "core/TaskHandle.h"
#include "connection/SetupContext.h"
#include "servers/ServiceInstall.h"
#include "servers/screens/setup/AgentLoginOffer.h"
#include "servers/screens/setup/SetupKeysOffer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
class ServerConnection;

class SetupServerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY phaseChanged)
    Q_PROPERTY(QString title READ title NOTIFY serverChanged)
    Q_PROPERTY(QVariantMap words READ words NOTIFY serverChanged)
    Q_PROPERTY(QVariantList agents READ agentRows NOTIFY agentsChanged)
    Q_PROPERTY(QVariantList agentsToConnect READ agentsToConnect NOTIFY agentsChanged)
    Q_PROPERTY(QString sandboxWarning READ sandboxWarning NOTIFY serverChanged)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList issues READ issues NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList runningSteps READ runningSteps NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY phaseChanged)
    Q_PROPERTY(QString daemonProblem READ daemonProblem NOTIFY phaseChanged)
    Q_PROPERTY(QString terminalsWarning READ terminalsWarning NOTIFY serverChanged)
    Q_PROPERTY(QString nothingToDo READ nothingToDo NOTIFY serverChanged)
    Q_PROPERTY(QString adminSection READ adminSection NOTIFY phaseChanged)
    Q_PROPERTY(QString adminCommands READ adminCommands NOTIFY phaseChanged)
    Q_PROPERTY(bool adminHandOff READ adminHandOff NOTIFY phaseChanged)
    Q_PROPERTY(QString detailsText READ detailsText NOTIFY phaseChanged)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY phaseChanged)
    Q_PROPERTY(bool refused READ refused NOTIFY phaseChanged)
    Q_PROPERTY(QString sudoPassword READ sudoPassword WRITE setSudoPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool usingSaved READ usingSaved NOTIFY passwordChanged)
    Q_PROPERTY(bool saveSudo READ saveSudo WRITE setSaveSudo NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordSaving READ passwordSaving NOTIFY passwordChanged)
    Q_PROPERTY(QString sudoPrompt READ sudoPrompt NOTIFY phaseChanged)
    Q_PROPERTY(QString sudoFooter READ sudoFooter NOTIFY passwordChanged)
    Q_PROPERTY(QString retryFooter READ retryFooter NOTIFY passwordChanged)
    Q_PROPERTY(bool skippedAdmin READ skippedAdmin NOTIFY phaseChanged)
    // The person's choice to leave the Admin steps for later: runs skip them, whatever password
    // is typed or saved, until the person turns it off (it outlasts "Check Again").
    Q_PROPERTY(bool leavingAdminForLater READ leavingAdminForLater WRITE setLeavingAdminForLater NOTIFY passwordChanged)
    Q_PROPERTY(bool showingCommands READ showingCommands WRITE setShowingCommands NOTIFY showingCommandsChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY phaseChanged)
    Q_PROPERTY(bool canSetUp READ canSetUp NOTIFY phaseChanged)
    Q_PROPERTY(bool updateQuestion READ updateQuestion NOTIFY updateQuestionChanged)
    Q_PROPERTY(QString updateQuestionTitle READ updateQuestionTitle NOTIFY updateQuestionChanged)
    Q_PROPERTY(QString updateQuestionMessage READ updateQuestionMessage NOTIFY updateQuestionChanged)
    Q_PROPERTY(SetupKeysOffer *keys READ keys CONSTANT)
    // The ordinary login for the agents, offered when the last check found agents that won't run
    // as this login.
    Q_PROPERTY(AgentLoginOffer *loginOffer READ loginOffer CONSTANT)
    // The person's choice (off until they turn it on) to install the account service the app
    // carries on this server as well; offered when the app carries one. A service the check finds
    // installed there but not running is offered to start again, on (and on its port and
    // addresses as it was started before), without installing anything.
    Q_PROPERTY(bool serviceOffered READ serviceOffered NOTIFY serviceChanged)
    Q_PROPERTY(bool installingService READ installingService WRITE setInstallingService NOTIFY serviceChanged)
    Q_PROPERTY(bool serviceStopped READ serviceStopped NOTIFY serviceChanged)
    Q_PROPERTY(QString serviceSwitchText READ serviceSwitchText NOTIFY serviceChanged)
    // The further choice that the service listen on every address of the server, so that this
    // computer reaches it without Vantle running: off until turned on, or as the service found
    // installed was started.
    Q_PROPERTY(bool serviceOnEveryAddress READ serviceOnEveryAddress WRITE setServiceOnEveryAddress NOTIFY serviceChanged)
    Q_PROPERTY(QString serviceFooter READ serviceFooter NOTIFY serverChanged)

public:
    enum class Phase { checking, ready, running, choosingKeys, finished, failed };

    SetupServerModel(AppModel &app, QUuid serverID, QStringList chosen, QObject *parent = nullptr);

    Phase phaseCase() const { return m_phase; }
    QString phase() const;
    QString failure() const { return m_failure; }
    const std::optional<SetupContext> &context() const { return m_context; }
    const QList<SetupStepResult> &results() const { return m_results; }
    // "Set Up " and the server's name.
    QString title() const;
    // The sentences of the sheet built from the server's name and login.
    QVariantMap words() const;
    // One row per agent: id, name, installed, on (ticked or installed), planRow (its plan row shows).
    QVariantList agentRows() const;
    // The agents that need connecting: id and name.
    QVariantList agentsToConnect() const;
    QString sandboxWarning() const;
    QVariantList steps() const;
    QVariantList issues() const;
    // While running: the steps the run executes, with their titles.
    QVariantList runningSteps() const;
    // The run's results, then (when the run left them out) one skipped row per Admin step.
    QVariantList resultRows() const;
    // Why no daemon release is at hand, when the plan installs the daemon.
    QString daemonProblem() const;
    // The warning that replacing the daemon ends its terminals; empty when none would end.
    QString terminalsWarning() const;
    // What the ready phase says when the plan has no steps; empty otherwise.
    QString nothingToDo() const;
    // The ready phase's Admin section: "password", "none", "passwordless", or empty without Admin steps.
    QString adminSection() const;
    QString adminCommands() const;
    // The finished phase repeats the hand-off: the login can't use sudo and there are Admin commands.
    bool adminHandOff() const;
    // What "Copy Details" copies. Never holds a password.
    QString detailsText() const;
    bool needsPassword() const;
    // sudo refused the password in the last run.
    bool refused() const;

    QString sudoPassword() const { return m_sudoPassword; }
    void setSudoPassword(const QString &value);
    bool usingSaved() const { return m_usingSaved; }
    bool saveSudo() const { return m_saveSudo; }
    void setSaveSudo(bool value);
    bool passwordSaving() const;
    QString sudoPrompt() const;
    QString sudoFooter() const;
    QString retryFooter() const;
    bool skippedAdmin() const { return m_skippedAdmin; }
    bool leavingAdminForLater() const { return m_leavingAdminForLater; }
    void setLeavingAdminForLater(bool value);
    Q_INVOKABLE void useDifferentPassword();
    bool showingCommands() const { return m_showingCommands; }
    void setShowingCommands(bool value);

    // The toolbar: "Done" once finished or with nothing to do, else "Cancel" (disabled while
    // running); "Set Up" while the ready plan has steps to run.
    QString cancelTitle() const;
    bool canSetUp() const;

    // The agents the plan is for, in the sheet's order: the connection's agents (or Claude, Codex
    // and OpenCode before a daemon lists any) that are chosen or installed.
    QStringList wantedAgents() const;
    void setChosen(QStringList chosen);
    // An agent's toggle (no effect for an installed agent or while running).
    Q_INVOKABLE void setAgentOn(const QString &id, bool on);

    // Asks the server what it needs (connecting first when the link is down); offers the saved
    // sudo password when the plan needs one and none is typed.
    QCoro::Task<void> check();
    // Runs the plan: the Admin steps only with a password when sudo needs one; keeps a password
    // sudo accepted; then offers API keys or finishes.
    QCoro::Task<void> run(SetupContext context);
    Q_INVOKABLE void startCheck();
    // Runs the plan of the ready or finished phase ("Try Again" with another password).
    Q_INVOKABLE void startRun();
    // "Set Up": asks first when the run replaces the daemon while chats work.
    Q_INVOKABLE void startSetUp();
    // Makes the offered ordinary login on the server (reached as root), adds the server as that
    // login and opens its Set Up in place of this one.
    Q_INVOKABLE void createAgentLogin();
    bool updateQuestion() const { return m_stoppingChats.has_value(); }
    QString updateQuestionTitle() const;
    QString updateQuestionMessage() const;
    Q_INVOKABLE void updateNow();
    Q_INVOKABLE void cancelUpdate();

    bool serviceOffered() const { return !m_serviceFolder.isEmpty() || serviceStopped(); }
    bool installingService() const { return m_installingService; }
    // The last check found the service installed on the server and not running.
    bool serviceStopped() const { return m_installedService && !m_installedService->running; }
    QString serviceSwitchText() const;
    // The service the last check found on the server; none when there is none (or it couldn't tell).
    const std::optional<InstalledService> &installedService() const { return m_installedService; }
    void setInstallingService(bool value);
    bool serviceOnEveryAddress() const { return m_serviceOnEveryAddress; }
    void setServiceOnEveryAddress(bool value);
    QString serviceFooter() const;
    // Where the carried service is read from (the app's own folder unless a test says otherwise).
    void setServiceFolder(QString folder);

    // The offer of API keys after a run; kept while the sheet is open, so a later offer starts
    // from the same checks.
    SetupKeysOffer *keys() { return &m_keys; }
    AgentLoginOffer *loginOffer() { return &m_loginOffer; }
    // "Don't Send Any" and "Continue": both finish; a failed send stays on the offer.
    Q_INVOKABLE void dontSendAny();
    QCoro::Task<void> sendKeys();
    Q_INVOKABLE void startSendingKeys();

Q_SIGNALS:
    void phaseChanged();
    void passwordChanged();
    void serverChanged();
    void agentsChanged();
    void showingCommandsChanged();
    void updateQuestionChanged();
    void serviceChanged();

private:
    void setPhase(Phase phase, QString failure = {});
    // Takes what a check found of the service, and its choices when it is new or newly stopped.
    void noteService(std::optional<InstalledService> found);
    void agentListChanged();
    ServerConnection *connection() const;
    QString serverName() const;
    QString serverUser() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QStringList m_chosen;
    QStringList m_checkedFor; // the wanted agents of the last check started
    Phase m_phase = Phase::checking;
    QString m_failure;
    std::optional<SetupContext> m_context;
    QList<SetupStepResult> m_results;
    QString m_sudoPassword;
    bool m_usingSaved = false;
    bool m_saveSudo = true;
    bool m_skippedAdmin = false;
    bool m_leavingAdminForLater = false;
    bool m_showingCommands = false;
    std::optional<SetupContext> m_stoppingChats; // the plan held while the update question shows
    SetupKeysOffer m_keys;
    AgentLoginOffer m_loginOffer;
    QString m_serviceFolder;
    bool m_installingService = false;
    bool m_serviceOnEveryAddress = false;
    std::optional<SetupStepResult> m_serviceResult; // the last run's install of the service
    std::optional<InstalledService> m_installedService;
    bool m_serviceLooked = false;
    std::optional<TaskHandle> m_checkTask; // a new check cancels the one in flight
};
