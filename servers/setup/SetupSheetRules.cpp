/*
 * Derives from a plan what the set-up model and its sheet need: whether to ask for a password,
 * which steps to send, and the texts to show or copy. It also reads and writes the sudo part of a
 * server's saved password record. The functions keep no state, so the same plan gives the same
 * decision each time.
 */
#include "servers/setup/SetupSheetRules.h"

#include "core/Log.h"
#include "servers/access/ServerPasswords.h"

#include <QCoreApplication>

namespace {
QString sheetRulesText(const char *text)
{
    return QCoreApplication::translate("SetupServerView", text);
}
} // namespace

namespace SetupSheetRules {

// Both parts must hold: a plan without Admin steps asks for nothing even when sudo wants a
// password.
bool needsPassword(const SetupPlan &plan)
{
    return plan.sudo == QLatin1String("password") &&
           std::any_of(plan.steps.begin(), plan.steps.end(), [](const SetupStep &s) { return s.admin; });
}

// Take a plain step a and an Admin step b. With sudo "password" and skipping, only a runs; with
// "none", only a runs whatever the flag says; otherwise both run, in plan order.
QStringList stepsToRun(const SetupPlan &plan, bool skippingAdmin)
{
    QStringList ids;
    for (const SetupStep &s : plan.steps)
        if (!s.admin || (!skippingAdmin && plan.sudo != QLatin1String("none")))
            ids << s.id;
    return ids;
}

// Lists every Admin command, one per line, including those a run would skip, so they can be run by
// hand.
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
    // One step gives "This step uses", two give "These two steps use", and three give "These 3
    // steps use".
    if (adminSteps == 1)
        text += sheetRulesText("This step uses");
    else
        text += sheetRulesText("These %1 steps use").arg(adminSteps == 2 ? sheetRulesText("two") : QString::number(adminSteps));
    const QString p = adminSteps == 1 ? sheetRulesText("it") : sheetRulesText("them");
    // The three values go in with a single arg() call, so a percent sign and digit inside a user
    // or server name isn't taken for a placeholder. %3 appears twice and gets "it" or "them" in
    // both places.
    return text + sheetRulesText(" sudo, which asks for %1's account password on %2; a key can't answer it. Enter it to do %3 now, "
                                 "or leave it empty to skip %3 for now.")
                      .arg(user, serverName, p);
}

QString detailsText(const SetupPlan &plan, const QList<SetupStepResult> &results, const QString &serverName,
                    const QString &user)
{
    QStringList lines;
    lines << QStringLiteral("Vantle setup on ") + serverName + QStringLiteral(": ") + plan.system + QStringLiteral(", as ") + user +
                 QStringLiteral(", admin ") + plan.sudo;
    for (const SetupIssue &issue : plan.issues) {
        lines << QStringLiteral("ISSUE ") + issue.kind + QStringLiteral(": ") + issue.text;
        if (issue.hint)
            lines << QStringLiteral("  ") + *issue.hint;
    }
    for (const SetupStepResult &result : results) {
        const SetupStep *step = plan.step(result.id);
        // A result with status "password" for a step titled T with message M reads "PASSWORD T:
        // M". Its detail and command follow, indented; a result whose id isn't in the plan shows
        // the id and has no command line.
        lines << result.status.toUpper() + QLatin1Char(' ') + (step ? step->title : result.id) + QStringLiteral(": ") + result.message;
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
        // A record may hold just an SSH password, so an empty sudo entry counts as none saved.
        if (record && !record->sudo.isEmpty())
            return record->sudo;
    } catch (const std::exception &error) {
        // A failed read is only logged: the caller then sees no saved password, and the user can
        // type one.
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
    // An existing record keeps its SSH password and only the sudo entry changes. With no record
    // yet, the given password fills both entries.
    passwords.save(record ? record->ssh : password, password, serverID);
}

} // namespace SetupSheetRules
