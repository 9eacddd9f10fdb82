/*
 * Holds chat panes in memory under a server-and-chat key and mirrors them to a JSON file. The
 * constructor loads the file, or the old settings value when the file gives no data, and builds an
 * index from opening to chat. Later pane changes, made one at a time in updatePane() or in bulk on
 * the table, end in published(), which rebuilds the index, signals and saves, in that order. Notes
 * and pushed openings stay in memory with signals of their own; the pane width and the moved ids
 * go to the settings.
 */
#include "chat/panes/ChatOpenings.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPanes, "openings")

namespace {
const QString widthKey = QStringLiteral("chat.paneWidth");
const QString movedKey = QStringLiteral("chat.movedToServer");
const QString oldPanesKey = QStringLiteral("chat.openings");
} // namespace

namespace {
const QString versionKey = QStringLiteral("version");
const QString serversKey = QStringLiteral("servers");
const QString unplacedKey = QStringLiteral("unplaced");
constexpr int panesVersion = 2;
} // namespace

// Fills the two pane tables directly and signals nothing, so the caller has to rebuild the holders
// afterwards. Data that doesn't parse to an object leaves both tables as they were.
bool ChatOpenings::readPanes(const QByteArray &data)
{
    QJsonObject o;
    try {
        o = json::read<QJsonObject>(json::parse(data), "chat panes");
    } catch (const DecodeError &) {
        if (m_file)
            m_file->markUnreadable();
        return false;
    }
    // One pane that does not read is passed over, not every pane; the file is kept aside before
    // it is first replaced, so the unread pane is not lost silently.
    int skipped = 0;
    // An absent key is no error, while any other value that isn't an object counts as one skip.
    // fromJson() finishes before take() is called, so a pane that throws leaves nothing half
    // stored.
    const auto readChats = [&](const QJsonValue &value, const std::function<void(const QString &, const ChatPane &)> &take) {
        if (value.isUndefined())
            return;
        if (!value.isObject()) {
            ++skipped;
            return;
        }
        const QJsonObject chats = value.toObject();
        for (auto it = chats.begin(); it != chats.end(); ++it) {
            try {
                take(it.key(), ChatPane::fromJson(it.value()));
            } catch (const DecodeError &) {
                ++skipped;
            }
        }
    };
    bool former = false;
    // The former form has chat ids for keys, so only a number under this key marks the newer form;
    // a chat that happened to have the id "version" would hold a pane there, not a number.
    if (o.value(versionKey).isDouble()) {
        // A file of a later version is read as far as it goes and kept aside before it is replaced.
        if (o.value(versionKey).toInt() != panesVersion)
            ++skipped;
        const QJsonValue servers = o.value(serversKey);
        if (!servers.isUndefined() && !servers.isObject())
            ++skipped;
        // A value of the wrong type was counted above and turns into an empty object here, so the
        // loop has nothing to walk.
        const QJsonObject byServer = servers.toObject();
        for (auto it = byServer.begin(); it != byServer.end(); ++it) {
            // Text that is no UUID gives the null UUID, and the whole server entry then counts as
            // one skip, however many chats it holds.
            const QUuid server = QUuid::fromString(it.key());
            if (server.isNull()) {
                ++skipped;
                continue;
            }
            readChats(it.value(), [&](const QString &chat, const ChatPane &pane) {
                m_panes.insert(ChatKey{server, chat}, pane);
            });
        }
        readChats(o.value(unplacedKey), [&](const QString &chat, const ChatPane &pane) { m_unplaced.insert(chat, pane); });
    } else {
        // The former form, chat id to pane: a pane goes to the server of its first tab; a pane
        // without tabs waits until a server lists its chat.
        readChats(o, [&](const QString &chat, const ChatPane &pane) {
            // Set only by a pane that was read, so an empty or wholly unreadable object returns
            // false and causes no rewrite.
            former = true;
            // Tabs of servers A and B, in that order, put the pane under A; the tab of B stays in
            // it.
            if (pane.tabs.isEmpty())
                m_unplaced.insert(chat, pane);
            else
                m_panes.insert(ChatKey{pane.tabs.first().serverID, chat}, pane);
        });
    }
    if (skipped > 0) {
        qCWarning(lcPanes, "passed over %d chat panes this app can't read", skipped);
        if (m_file)
            m_file->markUnreadable();
    }
    return former;
}

ChatOpenings::ChatOpenings(Defaults &defaults, std::optional<QString> url, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    // A missing, zero, negative or NaN width fails the test below and gives 480.
    const double width = defaults.doubleValue(widthKey).value_or(0);
    m_paneWidth = width > 0 ? width : 480;
    if (const auto moved = defaults.arrayValue(movedKey))
        for (const auto &id : *moved)
            if (id.isString())
                m_moved.insert(id.toString());
    if (url) {
        m_file.emplace(*url);
        if (const auto data = m_file->read()) {
            // Entries of the former form move to their servers once; when the file cannot be
            // written they are read the same way at the next start.
            if (readPanes(*data))
                save();
        } else if (const auto old = defaults.dataValue(oldPanesKey)) {
            // The panes' former home in the settings moves to the file once; when the file cannot
            // be written the key stays and the move is tried at the next start.
            readPanes(*old);
            if (save())
                defaults.remove(oldPanesKey);
        }
    }
    // Loading bypasses published(), so without this call holder() would find nothing until the
    // first change.
    rebuildHolders();
}

QString ChatOpenings::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/chat-openings.json");
}

ChatPane ChatOpenings::pane(const QUuid &serverID, const QString &chatID) const
{
    return m_panes.value(ChatKey{serverID, chatID});
}

// The chat id is enough as an answer: only tabs of their own chat's server are indexed, so the
// chat's server is opening.serverID.
std::optional<QString> ChatOpenings::holder(const ChatOpening &opening) const
{
    const auto it = m_holders.find(opening);
    if (it == m_holders.end())
        return std::nullopt;
    return *it;
}

void ChatOpenings::rebuildHolders()
{
    m_holders.clear();
    // A fixed walk (sorted by server, then chat): the first chat met keeps an opening. A tab of
    // another server than its chat's belongs to no chat.
    auto chats = m_panes.keys();
    // QHash has no dependable order. Unsorted, an opening held by chats "a" and "b" of one server
    // could change holder between rebuilds; sorted, "a" keeps it.
    std::sort(chats.begin(), chats.end());
    for (const auto &chat : chats)
        for (const auto &tab : m_panes.value(chat).tabs)
            if (tab.serverID == chat.serverID && !m_holders.contains(tab))
                m_holders.insert(tab, chat.chatID);
}

// The index comes before the signal so that a slot asking holder() sees the new panes. A failed
// save leaves the change in memory, and the next publish writes the whole table again.
void ChatOpenings::published()
{
    rebuildHolders();
    Q_EMIT panesChanged();
    save();
}

// Edits a copy, which starts as the empty pane for an unknown chat, and stores it at the end. It
// publishes and writes the file even when `change` altered nothing, so a loop of calls costs one
// write each.
void ChatOpenings::updatePane(const QUuid &serverID, const QString &chatID, const std::function<void(ChatPane &)> &change)
{
    const ChatKey key{serverID, chatID};
    ChatPane pane = m_panes.value(key);
    change(pane);
    QSet<QString> terminals;
    QSet<QUuid> files;
    for (const auto &tab : pane.tabs) {
        if (tab.kind == ChatOpening::Kind::terminal)
            terminals.insert(tab.terminalID);
        else if (tab.kind == ChatOpening::Kind::files)
            files.insert(tab.itemID);
    }
    // A remembered entry lives as long as a tab with its id. When the tab of terminal "t1" goes,
    // every command that maps to "t1" goes too.
    pane.commands.removeIf([&](const auto &entry) { return !terminals.contains(entry.value()); });
    pane.paths.removeIf([&](const auto &entry) { return !files.contains(entry.value()); });
    // Having no tabs is not enough to be dropped: a pane that is still shown, expanded or has a
    // current id differs from the default and stays.
    if (pane == ChatPane())
        m_panes.remove(key);
    else
        m_panes.insert(key, pane);
    published();
}

void ChatOpenings::closeInChat(const ChatOpening &opening, const ChatKey &chat)
{
    updatePane(chat.serverID, chat.chatID, [&](ChatPane &pane) { pane.remove(opening); });
}

void ChatOpenings::removeOpening(const ChatOpening &opening)
{
    // closeInChat() changes m_panes, which would invalidate iterators into it. The implicitly
    // shared copy keeps the walk steady and is only detached at the first write.
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        if (it.value().tabs.contains(opening))
            closeInChat(opening, it.key());
}

// Tabs of the server may sit in other servers' panes, so all panes are searched first. Each close
// publishes by itself; the server's own entries go afterwards in one step.
void ChatOpenings::dropServer(const QUuid &serverID)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        for (const auto &tab : it.value().tabs)
            if (tab.serverID == serverID)
                closeInChat(tab, it.key());
    // The server's chats are gone with it: their panes, notes and pushed tabs too.
    const auto ofServer = [&](const ChatKey &key) { return key.serverID == serverID; };
    // Closing tabs may already have emptied and removed some of these panes. What is left here
    // includes panes that hold tabs of another server, and only such leftovers need a further
    // publish.
    const bool panesGo = m_panes.removeIf([&](const auto &entry) { return ofServer(entry.key()); }) > 0;
    if (m_notes.removeIf([&](const auto &entry) { return ofServer(entry.key()); }) > 0)
        Q_EMIT notesChanged();
    if (m_pushed.removeIf([&](const auto &entry) { return ofServer(entry.key()); }) > 0)
        Q_EMIT pushedChanged();
    if (panesGo)
        published();
}

// An empty `live` closes every terminal tab of the server, so call this only with a list that is
// really known.
void ChatOpenings::dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live)
{
    const auto panes = m_panes;
    for (auto it = panes.begin(); it != panes.end(); ++it)
        for (const auto &tab : it.value().tabs)
            if (tab.kind == ChatOpening::Kind::terminal && tab.serverID == serverID && !live.contains(tab.terminalID))
                closeInChat(tab, it.key());
}

namespace {
// The table with every key of the old server given to the new one (an entry the new server has
// already stays).
template <typename Value>
bool rekeyServer(QHash<ChatKey, Value> &table, const QUuid &from, const QUuid &to)
{
    // Moved entries are gathered aside because inserting during the walk could rehash the table
    // and invalidate the iterator.
    QHash<ChatKey, Value> moving;
    for (auto it = table.begin(); it != table.end();)
        if (it.key().serverID == from) {
            moving.insert(ChatKey{to, it.key().chatID}, it.value());
            it = table.erase(it);
        } else {
            ++it;
        }
    for (auto it = moving.begin(); it != moving.end(); ++it)
        if (!table.contains(it.key()))
            table.insert(it.key(), it.value());
    // True even if every moved entry gave way to one the new server had, since the old keys were
    // erased all the same.
    return !moving.isEmpty();
}
} // namespace

void ChatOpenings::moveServer(const QUuid &from, const QUuid &to)
{
    if (from == to)
        return;
    bool changed = rekeyServer(m_panes, from, to);
    // Walks all panes, not just the rekeyed ones, because a chat of a third server can hold a tab
    // of the old server.
    for (auto &pane : m_panes)
        for (auto &tab : pane.tabs)
            if (tab.serverID == from) {
                tab.serverID = to;
                changed = true;
            }
    if (rekeyServer(m_notes, from, to))
        Q_EMIT notesChanged();
    bool pushedMoved = rekeyServer(m_pushed, from, to);
    // As with the tabs, the server inside the opening is separate from the one in the key and
    // needs its own change.
    for (auto &opening : m_pushed)
        if (opening.serverID == from) {
            opening.serverID = to;
            pushedMoved = true;
        }
    if (pushedMoved)
        Q_EMIT pushedChanged();
    if (changed)
        published();
}

// The first server to list a chat id takes the waiting pane; another server listing the same id
// later finds nothing.
void ChatOpenings::placeChats(const QUuid &serverID, const QList<QString> &chatIDs)
{
    bool placed = false;
    for (const auto &chat : chatIDs) {
        const auto it = m_unplaced.find(chat);
        if (it == m_unplaced.end())
            continue;
        const ChatKey key{serverID, chat};
        // A pane the chat already has wins, and the waiting one is erased either way.
        if (!m_panes.contains(key))
            m_panes.insert(key, *it);
        m_unplaced.erase(it);
        placed = true;
    }
    if (placed)
        published();
}

void ChatOpenings::moveToServer(const ChatOpening &opening)
{
    m_moved.insert(opening.id());
    Q_EMIT movedChanged();
    // Set order varies, so sorting keeps the stored array the same for the same ids.
    auto ids = m_moved.values();
    std::sort(ids.begin(), ids.end());
    m_defaults.setValue(movedKey, QJsonArray::fromStringList(ids));
    removeOpening(opening);
}

bool ChatOpenings::save()
{
    // Without a file the panes live in memory only, and callers get the same false as for a failed
    // write.
    if (!m_file)
        return false;
    QJsonObject servers;
    for (auto it = m_panes.begin(); it != m_panes.end(); ++it) {
        const QString server = uuidText(it.key().serverID);
        // QJsonObject hands out values by copy, so the server's chats are taken out, extended and
        // put back. A server not seen yet starts as an empty object.
        QJsonObject chats = servers.value(server).toObject();
        chats.insert(it.key().chatID, it.value().toJson());
        servers.insert(server, chats);
    }
    QJsonObject o{{versionKey, panesVersion}, {serversKey, servers}};
    // Waiting panes are written back as well, or the first save would lose those whose server
    // hasn't listed them yet.
    if (!m_unplaced.isEmpty()) {
        QJsonObject unplaced;
        for (auto it = m_unplaced.begin(); it != m_unplaced.end(); ++it)
            unplaced.insert(it.key(), it.value().toJson());
        o.insert(unplacedKey, unplaced);
    }
    try {
        m_file->write(json::compact(o));
        return true;
    } catch (const std::exception &error) {
        qCCritical(lcPanes, "couldn't save the chats' panes: %s", qUtf8Printable(errorText(error)));
        return false;
    }
}

void ChatOpenings::setPaneWidth(double width)
{
    // NaN on either side counts as a change.
    if (width == m_paneWidth)
        return;
    m_paneWidth = width;
    Q_EMIT paneWidthChanged();
}

void ChatOpenings::savePaneWidth()
{
    m_defaults.setDouble(widthKey, m_paneWidth);
}

void ChatOpenings::setNote(const QUuid &serverID, const QString &chatID, const std::optional<QString> &note)
{
    const ChatKey key{serverID, chatID};
    // Nothing is signalled when the same text is already stored, or when there is no note to
    // remove. An empty string is a note and is stored; only nullopt removes one.
    if (note ? m_notes.contains(key) && m_notes.value(key) == *note : !m_notes.contains(key))
        return;
    if (note)
        m_notes.insert(key, *note);
    else
        m_notes.remove(key);
    Q_EMIT notesChanged();
}

void ChatOpenings::setPushed(const QUuid &serverID, const QString &chatID, const std::optional<ChatOpening> &opening)
{
    const ChatKey key{serverID, chatID};
    // The same rule as in setNote(): only a real change reaches the signal.
    if (opening ? m_pushed.contains(key) && m_pushed.value(key) == *opening : !m_pushed.contains(key))
        return;
    if (opening)
        m_pushed.insert(key, *opening);
    else
        m_pushed.remove(key);
    Q_EMIT pushedChanged();
}
