/*
 * Holds the tabs opened beside a chat and saves and loads them as JSON. A tab is a terminal, a
 * files view or a browser, and the pane remembers the one in front by its id text rather than by
 * position, so the choice survives changes to the list. Adding and removing keep the list, the
 * front tab and the shown flag in step.
 */
#include "chat/panes/ChatOpening.h"

#include "core/Json.h"

// The prefix keeps a files tab and a browser tab apart even if their item ids were equal.
QString ChatOpening::id() const
{
    switch (kind) {
    case Kind::terminal:
        return QStringLiteral("terminal-") + terminalID;
    case Kind::files:
        return QStringLiteral("files-") + uuidText(itemID);
    case Kind::browser:
        return QStringLiteral("browser-") + uuidText(itemID);
    }
    // Reached only if kind holds a value outside the enum.
    return {};
}

// The single key names the kind and its object holds the fields, the same shape that toJson
// writes.
ChatOpening ChatOpening::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "opening");
    const bool isTerminal = o.contains(QStringLiteral("terminal"));
    const bool isFiles = o.contains(QStringLiteral("files"));
    const bool isBrowser = o.contains(QStringLiteral("browser"));
    // Exactly one of the three known keys may be present: an object with both files and browser
    // counts 2 and is refused, as is one with none. The code below relies on this when it takes
    // whatever is not a terminal or files to be a browser.
    if (int(isTerminal) + int(isFiles) + int(isBrowser) != 1)
        json::fail(QStringLiteral("Invalid number of keys found, expected one."));
    if (isTerminal) {
        const QJsonObject v = json::read<QJsonObject>(o.value(QStringLiteral("terminal")), "terminal");
        return terminal(json::required<QUuid>(v, "serverID"), json::required<QString>(v, "terminalID"));
    }
    const QJsonObject v = json::read<QJsonObject>(o.value(isFiles ? QStringLiteral("files") : QStringLiteral("browser")),
                                                  "opening");
    const QUuid server = json::required<QUuid>(v, "serverID");
    const QUuid item = json::required<QUuid>(v, "itemID");
    return isFiles ? files(server, item) : browser(server, item);
}

QJsonObject ChatOpening::toJson() const
{
    switch (kind) {
    case Kind::terminal:
        return QJsonObject{
            {QStringLiteral("terminal"),
             QJsonObject{{QStringLiteral("serverID"), uuidText(serverID)}, {QStringLiteral("terminalID"), terminalID}}}};
    case Kind::files:
    case Kind::browser:
        return QJsonObject{
            {kind == Kind::files ? QStringLiteral("files") : QStringLiteral("browser"),
             QJsonObject{{QStringLiteral("serverID"), uuidText(serverID)}, {QStringLiteral("itemID"), uuidText(itemID)}}}};
    }
    return {};
}

size_t qHash(const ChatOpening &opening, size_t seed) noexcept
{
    return qHashMulti(seed, int(opening.kind), opening.serverID, opening.terminalID, opening.itemID);
}

// Falls back to the last tab when no current id is set or when it matches no tab, which can happen
// with a loaded pane. Only an empty pane gives no value.
std::optional<ChatOpening> ChatPane::front() const
{
    if (tabs.isEmpty())
        return std::nullopt;
    if (current)
        for (const auto &tab : tabs)
            if (tab.id() == *current)
                return tab;
    return tabs.last();
}

// A tab that is already open keeps its place and is just brought to the front.
void ChatPane::add(const ChatOpening &opening)
{
    if (!tabs.contains(opening))
        tabs << opening;
    current = opening.id();
    shown = true;
}

// The command is remembered only for a terminal and the path only for a files tab; for other kinds
// they are ignored. Remembering the same command again replaces the terminal it pointed to.
void ChatPane::addRemembering(const ChatOpening &opening, const std::optional<QString> &command,
                              const std::optional<QString> &path)
{
    add(opening);
    if (command && opening.kind == ChatOpening::Kind::terminal)
        commands.insert(*command, opening.terminalID);
    if (path && opening.kind == ChatOpening::Kind::files)
        paths.insert(*path, opening.itemID);
}

void ChatPane::remove(const ChatOpening &opening)
{
    tabs.removeAll(opening);
    // The front tab moves to the last remaining one only if the removed tab was in front. With
    // tabs A, B and C and B in front, removing B brings up C, while removing A leaves B.
    if (current && *current == opening.id())
        current = tabs.isEmpty() ? std::nullopt : std::optional<QString>(tabs.last().id());
    if (tabs.isEmpty())
        shown = false;
}

// The front tab's id may be absent; the other members are required. It is not checked against the
// tabs, since front copes with an id that matches none.
ChatPane ChatPane::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "pane");
    ChatPane pane;
    pane.tabs = json::requiredList<ChatOpening>(o, "tabs");
    pane.current = json::optional<QString>(o, "current");
    pane.shown = json::required<bool>(o, "shown");
    pane.expanded = json::required<bool>(o, "expanded");
    pane.commands = json::required<QMap<QString, QString>>(o, "commands");
    // Read one by one because the values are UUIDs kept as text, unlike the commands map, which
    // holds plain strings.
    const QJsonObject paths = json::required<QJsonObject>(o, "paths");
    for (auto it = paths.begin(); it != paths.end(); ++it)
        pane.paths.insert(it.key(), json::read<QUuid>(it.value(), "path"));
    return pane;
}

QJsonObject ChatPane::toJson() const
{
    QJsonObject o;
    json::putList(o, "tabs", tabs);
    json::put(o, "current", current);
    json::put(o, "shown", shown);
    json::put(o, "expanded", expanded);
    json::put(o, "commands", commands);
    QJsonObject paths;
    for (auto it = this->paths.begin(); it != this->paths.end(); ++it)
        paths.insert(it.key(), uuidText(it.value()));
    o.insert(QStringLiteral("paths"), paths);
    return o;
}

// Orders by the text of the server id, then by chat id, so the chats of one server sort next to
// each other.
bool ChatKey::operator<(const ChatKey &other) const
{
    if (serverID != other.serverID)
        return uuidText(serverID) < uuidText(other.serverID);
    return chatID < other.chatID;
}

size_t qHash(const ChatKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.serverID, key.chatID);
}
