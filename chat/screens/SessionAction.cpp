/*
 * Derives an action's identity text and its chat by visiting the variant. The id names the kind of
 * action and its target but not its details, so two unequal actions can share an id.
 * SessionActionHost uses this to tell a new action from an updated one.
 */
#include "chat/screens/SessionAction.h"

#include "core/Overloaded.h"

QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// There is no catch-all lambda, so a case added to the variant does not compile until it gets a
// prefix here. Prefixes must stay distinct: delete- and delete-chat- keep two different actions on
// one chat apart.
QString SessionAction::id() const
{
    using namespace SessionActions;
    const auto chat = [](const char *prefix, const SessionSelection &s) { return QLatin1String(prefix) + s.sessionID; };
    return std::visit(
        Overloaded{
            [&](const Rename &a) { return chat("rename-", a.chat); },
            [&](const Settings &a) { return chat("settings-", a.chat); },
            [&](const SwitchAgent &a) { return QStringLiteral("agent-") + a.change.id(); },
            [&](const Move &a) { return chat("move-", a.chat); },
            [&](const Stop &a) { return chat("stop-", a.chat); },
            [&](const Close &a) { return chat("close-", a.chat); },
            [&](const Archive &a) { return chat("archive-", a.chat); },
            [&](const Fork &a) { return chat("fork-", a.chat); },
            [&](const Restore &a) { return chat("restore-", a.chat); },
            [&](const Delete &a) { return chat("delete-", a.chat); },
            [&](const DeleteChat &a) { return chat("delete-chat-", a.chat); },
            [&](const RenameTerminal &a) { return QStringLiteral("rename-terminal-") + a.terminal.terminalID; },
            [&](const CloseTerminal &a) { return QStringLiteral("close-terminal-") + a.terminal.terminalID; },
            [&](const RenameFiles &a) { return QStringLiteral("rename-files-") + upperUuid(a.files.itemID); },
            [&](const CloseFiles &a) { return QStringLiteral("close-files-") + upperUuid(a.files.itemID); },
            [&](const RenameForward &a) { return QStringLiteral("rename-forward-") + upperUuid(a.forward.forwardID); },
            [&](const DeleteForward &a) { return QStringLiteral("delete-forward-") + upperUuid(a.forward.forwardID); },
            [&](const Connect &a) {
                // For chat c1 a new connection gives connect-c1 and editing connection k9 gives
                // connect-c1-k9, so the two count as different actions.
                return chat("connect-", a.chat) + (a.editing.isEmpty() ? QString() : QStringLiteral("-") + a.editing);
            },
            [&](const Connections &a) { return chat("connections-", a.chat); },
            [&](const Look &a) { return chat("look-", a.chat); },
        },
        value);
}

std::optional<SessionSelection> SessionAction::chat() const
{
    using namespace SessionActions;
    // The generic lambda at the end serves the cases with a chat member; the exact overloads win
    // over it for the others, which have none and would not compile there. The return types are
    // spelled out because std::visit needs the same one from each lambda.
    return std::visit(Overloaded{
                          [](const SwitchAgent &a) -> std::optional<SessionSelection> { return a.change.selection; },
                          [](const RenameTerminal &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const CloseTerminal &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const RenameFiles &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const CloseFiles &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const RenameForward &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const DeleteForward &) -> std::optional<SessionSelection> { return std::nullopt; },
                          [](const auto &a) -> std::optional<SessionSelection> { return a.chat; },
                      },
                      value);
}
