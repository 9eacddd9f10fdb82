#pragma once

// The rules of the Set Up sheet that depend only on the plan, its results and the server: which
// steps a run executes, when the sudo password is needed, the Admin commands for an
// administrator, the sudo prompt, the "Copy Details" text, and what is read from and kept in the
// saved passwords.

#include "core/ssh/SetupTypes.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class ServerPasswords;

// One agent the sheet offers: as the daemon lists it, or one of the three stand-ins before it does.
struct SetupAgentRow {
    QString id;
    QString name;
    bool installed = false;
    bool operator==(const SetupAgentRow &) const = default;
};

namespace SetupSheetRules {
// The daemon's agents in its order; Claude, Codex and OpenCode while it lists none.
QList<SetupAgentRow> agentRows(const QList<AgentInfo> &agents);
// The ids of the rows, in order, that are chosen or installed (an installed agent is always wanted).
QStringList wantedAgents(const QList<SetupAgentRow> &rows, const QStringList &chosen);
// The installed, wanted agents without a custom provider that still lack a credential.
QList<AgentInfo> agentsToConnect(const QList<AgentInfo> &agents, const QStringList &wanted);
// Why agents run unsandboxed, when the daemon greets with a sandbox that is off.
std::optional<QString> sandboxWarning(const std::optional<DaemonHello> &hello);
// The daemon's own terminals that still run (not the connection's SSH shells).
int liveDaemonTerminals(const QList<TerminalInfo> &terminals);
// The chats that are working or waiting for an approval.
int workingChats(const QList<SessionInfo> &sessions);
// The plan's sudo mode is "password" and some step is Admin.
bool needsPassword(const SetupPlan &plan);
// The plan's step ids in order: every step that is not Admin, and the Admin steps only when not
// skipping them and the login can use sudo.
QStringList stepsToRun(const SetupPlan &plan, bool skippingAdmin);
// The Admin steps' commands, one per line, without a line feed at the end.
QString adminCommands(const SetupPlan &plan);
// The text above the sudo password field for `adminSteps` Admin steps.
QString sudoPromptText(int adminSteps, bool keyLogin, const QString &user, const QString &serverName);
// What "Copy Details" copies: the plan's system and sudo mode, its issues, and each result with
// the step's command. Never holds a password: no result or command carries one.
QString detailsText(const SetupPlan &plan, const QList<SetupStepResult> &results, const QString &serverName, const QString &user);
// The saved sudo password to offer: none when nothing is saved, the record can't be read, or its
// sudo password is empty (a record with only an SSH password).
std::optional<QString> savedSudoPassword(ServerPasswords &passwords, const QUuid &serverID);
// Keeps a sudo password that sudo accepted: with the saved SSH password when a record reads, as
// the SSH password too when there is none, and not at all when the saved record can't be read
// (it is never overwritten).
void keepSudoPassword(ServerPasswords &passwords, const QUuid &serverID, const QString &password);
} // namespace SetupSheetRules
