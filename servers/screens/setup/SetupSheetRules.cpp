/*
 * Turns the daemon's lists, a setup plan and its results into the rows, step ids, counts and texts
 * of the Set Up sheet. The ids from agentRows pass through wantedAgents and then narrow
 * agentsToConnect, while needsPassword, stepsToRun and adminCommands read the same Admin flags and
 * sudo modes of a plan and have to agree on their meaning. Nothing is remembered between calls.
 * The last two functions work on the password store, and both treat an unreadable record as a
 * reason to leave it alone.
 */
#include "servers/screens/setup/SetupSheetRules.h"

#include "agents/AgentConnectState.h"
#include "core/Log.h"
#include "servers/access/ServerPasswords.h"

#include <QCoreApplication>

namespace {
// The context is the key under which translations are found; a text with no translation there
// comes back as its English source.
QString sheetRulesText(const char *text)
{
    return QCoreApplication::translate("SetupServerView", text);
}
} // namespace

namespace SetupSheetRules {

QList<SetupAgentRow> agentRows(const QList<AgentInfo> &agents)
{
    QList<SetupAgentRow> rows;
    for (const AgentInfo &a : agents)
        rows << SetupAgentRow{a.id, a.name, a.installed};
    if (rows.isEmpty())
        rows = {{QStringLiteral("claude"), QStringLiteral("Claude"), false},
                {QStringLiteral("codex"), QStringLiteral("Codex"), false},
                {QStringLiteral("opencode"), QStringLiteral("OpenCode"), false}};
    return rows;
}

QStringList wantedAgents(const QList<SetupAgentRow> &rows, const QStringList &chosen)
{
    QStringList wanted;
    for (const SetupAgentRow &row : rows)
        if (row.installed || chosen.contains(row.id))
            wanted << row.id;
    return wanted;
}

QList<AgentInfo> agentsToConnect(const QList<AgentInfo> &agents, const QStringList &wanted)
{
    QList<AgentInfo> out;
    for (const AgentInfo &a : agents)
        if (a.installed && wanted.contains(a.id) && !a.provider && connectState(a) == AgentConnectState::missing)
            out << a;
    return out;
}

std::optional<QString> sandboxWarning(const std::optional<DaemonHello> &hello)
{
    // No warning covers three cases: no greeting, a greeting that says nothing of a sandbox, and a
    // sandbox that is on. Each test guards the dereference in the next, so their order matters.
    if (!hello || !hello->host.agentSandbox || hello->host.agentSandbox->enabled)
        return std::nullopt;
    const auto &reason = hello->host.agentSandbox->reason;
    return reason ? *reason : sheetRulesText("Agents here run without a sandbox.");
}

int liveDaemonTerminals(const QList<TerminalInfo> &terminals)
{
    return int(std::count_if(terminals.begin(), terminals.end(), [](const TerminalInfo &t) {
        // Any status but "ended" counts as live, including one this code doesn't know.
        return t.status != QLatin1String("ended") && !t.id.startsWith(QLatin1String("ssh-"));
    }));
}

int workingChats(const QList<SessionInfo> &sessions)
{
    return int(std::count_if(sessions.begin(), sessions.end(), [](const SessionInfo &s) { return isBusy(s.status); }));
}

bool needsPassword(const SetupPlan &plan)
{
    return plan.sudo == QLatin1String("password")
        && std::any_of(plan.steps.begin(), plan.steps.end(), [](const SetupStep &s) { return s.admin; });
}

QStringList stepsToRun(const SetupPlan &plan, bool skippingAdmin)
{
    QStringList ids;
    // Mode "none" drops Admin steps even when skippingAdmin is false. With an Admin step "node"
    // and a plain step "daemon", "none" gives just "daemon"; "password" gives both, or just
    // "daemon" when skipping.
    for (const SetupStep &s : plan.steps)
        if (!s.admin || (!skippingAdmin && plan.sudo != QLatin1String("none")))
            ids << s.id;
    return ids;
}

QString adminCommands(const SetupPlan &plan)
{
    QStringList commands;
    for (const SetupStep &s : plan.steps)
        if (s.admin)
            commands << s.command;
    return commands.join(QLatin1Char('\n'));
}

QString sudoPromptText(int adminSteps, bool keyLogin, const QString &user, const QString &serverName)
{
    QString text = keyLogin ? sheetRulesText("Your key logged you in. ") : QString();
    if (adminSteps == 1)
        text += sheetRulesText("This step uses");
    else
        text += sheetRulesText("These %1 steps use").arg(adminSteps == 2 ? sheetRulesText("two") : QString::number(adminSteps));
    const QString p = adminSteps == 1 ? sheetRulesText("it") : sheetRulesText("them");
    // One arg call fills every place in a single pass, so a login or server name that itself
    // contains "%3" is left as it is.
    return text
        + sheetRulesText(" sudo, which asks for %1's account password on %2; a key can't answer it. Enter it to do %3 now, "
                         "or leave it empty to skip %3 for now.")
              .arg(user, serverName, p);
}

QString detailsText(const SetupPlan &plan, const QList<SetupStepResult> &results, const QString &serverName, const QString &user)
{
    QStringList lines;
    lines << QStringLiteral("Vantle setup on ") + serverName + QStringLiteral(": ") + plan.system + QStringLiteral(", as ") + user
            + QStringLiteral(", admin ") + plan.sudo;
    for (const SetupIssue &issue : plan.issues) {
        lines << QStringLiteral("ISSUE ") + issue.kind + QStringLiteral(": ") + issue.text;
        if (issue.hint)
            lines << QStringLiteral("  ") + *issue.hint;
    }
    for (const SetupStepResult &result : results) {
        // A result whose id isn't in the plan has no step: its raw id then replaces the title, and
        // no command line follows.
        const SetupStep *step = plan.step(result.id);
        lines << result.status.toUpper() + QLatin1Char(' ') + (step ? step->title : result.id) + QStringLiteral(": ")
                + result.message;
        if (result.detail)
            lines << QStringLiteral("  ") + *result.detail;
        if (step)
            lines << QStringLiteral("  $ ") + step->command;
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> savedSudoPassword(ServerPasswords &passwords, const QUuid &serverID)
{
    try {
        const auto record = passwords.read(serverID);
        if (record && !record->sudo.isEmpty())
            return record->sudo;
    } catch (const std::exception &error) {
        qCInfo(lcServers, "the saved password couldn't be read for set-up: %s", qUtf8Printable(errorText(error)));
    }
    return std::nullopt;
}

void keepSudoPassword(ServerPasswords &passwords, const QUuid &serverID, const QString &password)
{
    std::optional<SavedPassword> record;
    try {
        record = passwords.read(serverID);
    } catch (const std::exception &error) {
        // Saving now would replace a record that may still hold the SSH password.
        qCInfo(lcServers, "the sudo password wasn't saved: the saved record couldn't be read: %s",
               qUtf8Printable(errorText(error)));
        return;
    }
    // The SSH password just read is handed back with the new sudo password, so that saving doesn't
    // lose it. An exception thrown here isn't caught and reaches the caller.
    passwords.save(record ? record->ssh : password, password, serverID);
}

} // namespace SetupSheetRules
