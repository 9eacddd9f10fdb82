/*
 * Maps step ids, result statuses and issue kinds to symbol and colour names, and builds the
 * sheet's sentences from the server's name, the login and a few counts and flags. Every function
 * depends on its arguments alone, so the caller decides which text applies and when to show it.
 * Ids, statuses and kinds that aren't recognised get a fallback instead of an error. Sentences go
 * through one translation helper; symbol and colour names are identifiers and stay untranslated.
 */
#include "servers/screens/setup/SetupSheetWords.h"

#include <QCoreApplication>
#include <QHash>

namespace {
// Shares its context with the helper in SetupSheetRules.cpp, so the sheet's texts are looked up
// together. The whole English sentence is the key: editing one, even its spacing, detaches it from
// its existing translations.
QString sheetWordsText(const char *text)
{
    return QCoreApplication::translate("SetupServerView", text);
}
} // namespace

namespace SetupSheetWords {

QString stepSymbol(const QString &id)
{
    // Built once, on the first call, and only read afterwards. An id missing from the table, such
    // as an agent's "codex", gets the sparkles.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("daemon"), QStringLiteral("arrow.down.circle")},
        {QStringLiteral("node"), QStringLiteral("shippingbox")},
        {QStringLiteral("git"), QStringLiteral("arrow.triangle.branch")},
        {QStringLiteral("logon_task"), QStringLiteral("person.badge.clock")},
        {QStringLiteral("bubblewrap"), QStringLiteral("checkmark.shield")},
        {QStringLiteral("sandbox"), QStringLiteral("checkmark.shield")},
        {QStringLiteral("linger"), QStringLiteral("clock.arrow.circlepath")},
    };
    return symbols.value(id, QStringLiteral("sparkles"));
}

QString resultSymbol(const QString &status)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("done"), QStringLiteral("checkmark.circle.fill")},
        {QStringLiteral("password"), QStringLiteral("key.fill")},
        {QStringLiteral("needs_admin"), QStringLiteral("person.badge.key.fill")},
        {QStringLiteral("blocked_by_host"), QStringLiteral("info.circle.fill")},
        {QStringLiteral("skipped"), QStringLiteral("minus.circle.fill")},
    };
    // An unlisted status looks like a failure here and in resultTint, so a new harmless status has
    // to be added to both functions; otherwise it shows as a red cross.
    return symbols.value(status, QStringLiteral("xmark.octagon.fill"));
}

QString resultTint(const QString &status)
{
    if (status == QLatin1String("done"))
        return QStringLiteral("green");
    // Orange groups the outcomes that are neither success nor plain failure: a password matter, a
    // missing administrator, or a block by the host.
    if (status == QLatin1String("password") || status == QLatin1String("needs_admin")
        || status == QLatin1String("blocked_by_host"))
        return QStringLiteral("orange");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("secondary");
    return QStringLiteral("red");
}

QString issueSymbol(const QString &kind)
{
    if (kind == QLatin1String("sandbox"))
        return QStringLiteral("exclamationmark.shield.fill");
    if (kind == QLatin1String("container"))
        return QStringLiteral("shippingbox.fill");
    if (kind == QLatin1String("disk"))
        return QStringLiteral("externaldrive.fill.badge.exclamationmark");
    return QStringLiteral("exclamationmark.triangle.fill");
}

QString checkingText(const QString &serverName)
{
    return sheetWordsText("Checking what %1 needs…").arg(serverName);
}

QString agentsFooter(const QString &serverName, bool withService)
{
    // Each variant is a complete sentence rather than a shared start with an ending added, which
    // lets a translation order its words freely. The promise of "nothing else" holds only if the
    // flag matches what the run will install.
    if (withService)
        return sheetWordsText("Vantle installs what these agents need on %1, and the account service below.").arg(serverName);
    return sheetWordsText("Vantle installs what these agents need on %1, and nothing else.").arg(serverName);
}

QString planFooter(const QString &system, const QString &user, bool withService)
{
    if (withService)
        return sheetWordsText("On %1, as %2. Apart from the account service below, nothing else on the server changes.")
            .arg(system, user);
    return sheetWordsText("On %1, as %2. Nothing else on the server changes.").arg(system, user);
}

QString terminalsWarning(int terminals, const QString &serverName)
{
    // Only 1 is singular, so 0 would read "the 0 terminals"; a caller with none to report has to
    // leave the warning out. The count is turned into a string because arg with several values
    // takes strings.
    if (terminals == 1)
        return sheetWordsText("Updating ends the terminal running on %1.").arg(serverName);
    return sheetWordsText("Updating ends the %1 terminals running on %2.").arg(QString::number(terminals), serverName);
}

QString updateQuestionTitle(int workingChats, const QString &serverName)
{
    // As with the terminals, 0 would get the plural text, so this is meant for a count of at least
    // 1. updateQuestionMessage splits at the same count, which keeps title and message in
    // agreement when both get the same number.
    return workingChats == 1 ? sheetWordsText("A chat is working on %1.").arg(serverName)
                             : sheetWordsText("Chats are working on %1.").arg(serverName);
}

QString updateQuestionMessage(int workingChats)
{
    return workingChats == 1 ? sheetWordsText("Updating restarts the Vantle Daemon and stops its reply.")
                             : sheetWordsText("Updating restarts the Vantle Daemon and stops their replies.");
}

QString nothingToDo(const QString &serverName, bool issuesOrSandboxWarning)
{
    // With issues or a sandbox warning on the sheet, claiming that the server has everything would
    // contradict them, so the text speaks only of what can be installed. That variant has no place
    // for the name, hence arg on the other alone.
    return issuesOrSandboxWarning ? sheetWordsText("Everything Vantle can install is in place.")
                                  : sheetWordsText("%1 has everything these agents need.").arg(serverName);
}

QString passwordlessFooter(const QString &user)
{
    return sheetWordsText("%1 can use sudo without a password, so the Admin steps need nothing from you.").arg(user);
}

QString adminFooter(const QString &user)
{
    // Matches the sudo mode "none", for which SetupSheetRules::stepsToRun leaves the Admin steps
    // out whatever the person chose.
    return sheetWordsText("%1 can't use sudo, so Vantle does everything else and leaves these for someone who can.").arg(user);
}

QString runLaterFooter(const QString &serverName)
{
    return sheetWordsText("Set Up can do them whenever you have the password: open it again and enter it. Or run them "
                          "yourself in a terminal on %1.")
        .arg(serverName);
}

QString closingFooter(const QString &serverName)
{
    return sheetWordsText("Check Again reads %1 afresh and lists anything still missing. Copy Details puts what happened on "
                          "the clipboard, to send to whoever helps you.")
        .arg(serverName);
}

QString sudoFooter(bool keeps)
{
    // The flag must say what will really happen to the password, as the two texts make opposite
    // promises about keeping it.
    return keeps ? sheetWordsText("For the steps marked Admin. Vantle passes it to sudo over this connection, and keeps it "
                                  "in this computer's desktop keyring for next time.")
                 : sheetWordsText("For the steps marked Admin. Vantle passes it to sudo over this connection once, and "
                                  "doesn't keep it.");
}

QString retryFooter(bool savedForServer)
{
    // The promise that the new password replaces the saved one relies on
    // SetupSheetRules::keepSudoPassword, which writes the new sudo password beside the SSH
    // password already in the record.
    return savedForServer ? sheetWordsText("sudo didn't accept the saved password. If it changed, type the current one; it "
                                           "replaces the saved one.")
                          : sheetWordsText("sudo didn't accept the password.");
}

QString keysOfferFooter(const QString &serverName)
{
    return sheetWordsText("Each key you check goes to %1 as that provider's key, for the agents there. You can change this "
                          "later on the server's page.")
        .arg(serverName);
}

QString connectFooter(const QString &serverName)
{
    // These sentences tell people how their keys are stored and passed on, so a change in that
    // handling must change the text too.
    return sheetWordsText("A key goes to the Vantle Daemon on %1, which keeps it where agents can't read the file, hands it "
                          "only to the agents it starts, and never sends it back. A plan's sign-in stays with the agent; "
                          "Vantle never sees it.")
        .arg(serverName);
}

} // namespace SetupSheetWords
