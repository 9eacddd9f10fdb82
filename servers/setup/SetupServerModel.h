#pragma once

// The state of the Set Up sheet for one server: the phase (checking, ready, running,
// choosingKeys, finished, failed), the plan of the last check, the run's results, and the sudo
// password with its saving. It checks and runs through the server's connection; the sheet lays
// this out and reads every list and text from here. Main thread only.

#include "core/TaskHandle.h"
#include "daemon/SetupContext.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;

class SetupServerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList issues READ issues NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY phaseChanged)
    Q_PROPERTY(QString daemonProblem READ daemonProblem NOTIFY phaseChanged)
    Q_PROPERTY(QString adminCommands READ adminCommands NOTIFY phaseChanged)
    Q_PROPERTY(QString detailsText READ detailsText NOTIFY phaseChanged)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY phaseChanged)
    Q_PROPERTY(QString sudoPassword READ sudoPassword WRITE setSudoPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool usingSaved READ usingSaved NOTIFY passwordChanged)
    Q_PROPERTY(bool saveSudo READ saveSudo WRITE setSaveSudo NOTIFY passwordChanged)
    Q_PROPERTY(bool skippedAdmin READ skippedAdmin NOTIFY phaseChanged)

public:
    enum class Phase { checking, ready, running, choosingKeys, finished, failed };

    SetupServerModel(AppModel &app, QUuid serverID, QStringList chosen, QObject *parent = nullptr);

    Phase phaseCase() const { return m_phase; }
    QString phase() const;
    QString failure() const { return m_failure; }
    const std::optional<SetupContext> &context() const { return m_context; }
    const QList<SetupStepResult> &results() const { return m_results; }
    QVariantList steps() const;
    QVariantList issues() const;
    // The run's results, then (when the run left them out) one skipped row per Admin step.
    QVariantList resultRows() const;
    QString daemonProblem() const;
    QString adminCommands() const;
    QString detailsText() const;
    bool needsPassword() const;

    QString sudoPassword() const { return m_sudoPassword; }
    void setSudoPassword(const QString &value);
    bool usingSaved() const { return m_usingSaved; }
    bool saveSudo() const { return m_saveSudo; }
    void setSaveSudo(bool value);
    bool skippedAdmin() const { return m_skippedAdmin; }
    Q_INVOKABLE void useDifferentPassword();

    // The agents the plan is for, in the sheet's order: the connection's agents (or Claude, Codex
    // and OpenCode before a daemon lists any) that are chosen or installed.
    QStringList wantedAgents() const;
    void setChosen(QStringList chosen);

    // Asks the server what it needs (connecting first when the link is down); offers the saved
    // sudo password when the plan needs one and none is typed.
    QCoro::Task<void> check();
    // Runs the plan: the Admin steps only with a password when sudo needs one; keeps a password
    // sudo accepted; then offers API keys or finishes.
    QCoro::Task<void> run();
    Q_INVOKABLE void startCheck();
    Q_INVOKABLE void startRun();

Q_SIGNALS:
    void phaseChanged();
    void passwordChanged();

private:
    void setPhase(Phase phase, QString failure = {});
    QString serverName() const;
    QString serverUser() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QStringList m_chosen;
    Phase m_phase = Phase::checking;
    QString m_failure;
    std::optional<SetupContext> m_context;
    QList<SetupStepResult> m_results;
    QString m_sudoPassword;
    bool m_usingSaved = false;
    bool m_saveSudo = true;
    bool m_skippedAdmin = false;
    std::optional<TaskHandle> m_checkTask; // a new check cancels the one in flight
};
