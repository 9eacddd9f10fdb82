/*
 * Keeps the chosen look of each chat in a hash keyed by server and chat id, loaded from a JSON
 * file and written back whole by save. A chat without an entry shows a look derived from its id,
 * which isn't stored. Local changes go through setLooks, save and then onChange; synced ones skip
 * onChange, so they aren't reported back. Picking treats looks as numbers below lookCount, which
 * lookForSeed decodes.
 */
#include "chat/looks/ChatLookStore.h"

#include "chat/looks/CurrentSprite.h"
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QRandomGenerator>

#include <limits>

ChatLookStore::ChatLookStore(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        const QJsonObject o = json::read<QJsonObject>(json::parse(*data), "chat looks");
        QHash<QString, ChatLook> looks;
        // A look keeps only the choices the wren in use knows.
        const PixelWren::Sprite sprite = PixelWren::currentSprite();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const ChatLook look = sprite.knownChoices(json::read<QMap<QString, QString>>(it.value(), "look"));
            // Spellings of a server id that parse alike fold into one canonical key, and the first
            // entry met is kept. A key that doesn't parse stays as it is.
            const auto parts = parseKey(it.key());
            const QString canonical = parts ? key(parts->first, parts->second) : it.key();
            if (!looks.contains(canonical))
                looks.insert(canonical, look);
        }
        // Set directly and not through setLooks, as nothing can be connected to looksChanged
        // during construction.
        m_looks = looks;
    } catch (const DecodeError &) {
        // The whole file or none of it; it is kept aside before it is replaced.
        m_file.markUnreadable();
    }
}

QString ChatLookStore::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/chat-looks.json");
}

QString ChatLookStore::key(const QUuid &serverID, const QString &chatID)
{
    return uuidText(serverID) + QLatin1Char(':') + chatID;
}

std::optional<QPair<QUuid, QString>> ChatLookStore::parseKey(const QString &key)
{
    // Split at the first colon: a UUID has none, while a chat id may, so a:b after the server's
    // colon comes back whole.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const auto server = parseUuid(key.left(colon));
    const QString chat = key.mid(colon + 1);
    if (!server || chat.isEmpty())
        return std::nullopt;
    return qMakePair(*server, chat);
}

void ChatLookStore::setLooks(QHash<QString, ChatLook> looks)
{
    // Touches memory and the signal alone; callers save for themselves.
    if (looks == m_looks)
        return;
    m_looks = std::move(looks);
    Q_EMIT looksChanged();
}

LookCatalogue lookCatalogue(const PixelWren::Sprite &sprite)
{
    // The order of groups and items is kept, as it decides which look a seed stands for.
    LookCatalogue out;
    for (const PixelWren::Group &group : sprite.groups)
        out.append({group.id, sprite.itemIDs(group.id)});
    return out;
}

ChatLook ChatLookStore::derived(const QString &chatID) const
{
    return PixelWren::derivedLook(chatID, PixelWren::currentSprite());
}

ChatLook ChatLookStore::look(const QUuid &serverID, const QString &chatID) const
{
    const auto it = m_looks.find(key(serverID, chatID));
    return it != m_looks.end() ? *it : derived(chatID);
}

// Each group offers its items plus the choice of leaving it out: groups of 3 and 2 items give 4 *
// 3 = 12 looks. An empty catalogue gives 1, the empty look.
quint64 ChatLookStore::lookCount(const LookCatalogue &catalogue)
{
    quint64 count = 1;
    for (const auto &group : catalogue) {
        const quint64 choices = quint64(group.second.size()) + 1;
        // Dividing finds an overflow before the product could wrap; the count is then capped at
        // the maximum.
        if (count > std::numeric_limits<quint64>::max() / choices)
            return std::numeric_limits<quint64>::max();
        count *= choices;
    }
    return count;
}

// Reads the seed as one digit per group, lowest first, where 0 leaves the group out. With groups
// of 3 and 2 items, seed 6 gives 6 % 4 = 2, the second item, then 6 / 4 = 1 and 1 % 3 = 1, the
// other group's first item.
ChatLook ChatLookStore::lookForSeed(quint64 seed, const LookCatalogue &catalogue)
{
    ChatLook look;
    for (const auto &[group, items] : catalogue) {
        const quint64 choices = quint64(items.size()) + 1;
        const quint64 choice = seed % choices;
        seed /= choices;
        if (choice > 0)
            look.insert(group, items.at(qsizetype(choice - 1)));
    }
    return look;
}

ChatLook ChatLookStore::pickLook(const QList<ChatLook> &taken) const
{
    const quint64 count = lookCount(catalogue);
    // When draw is set it replaces the global generator and is given the count as its bound.
    const auto random = [this, count] { return draw ? draw(count) : QRandomGenerator::global()->bounded(count); };
    // Random tries end quickly while free looks are plentiful; the cap leaves the crowded case to
    // the walk below.
    for (int attempt = 0; attempt < 64; ++attempt) {
        ChatLook look = lookForSeed(random(), catalogue);
        if (!taken.contains(look))
            return look;
    }
    // A crowded server: walk every look from a random start. Seeds below the count give distinct
    // looks, so the walk meets a free one within one step more than there are taken looks.
    const quint64 start = random();
    // The remainder wraps the walk: with 12 looks and a start of 10 it visits 10, 11, 0 and on to
    // 9.
    for (quint64 i = 0; i < count; ++i) {
        ChatLook look = lookForSeed((start + i) % count, catalogue);
        if (!taken.contains(look))
            return look;
    }
    // Reached when each look is taken, so this one is a duplicate.
    return lookForSeed(start, catalogue);
}

void ChatLookStore::setLook(const ChatLook &look, const QUuid &serverID, const QString &chatID)
{
    const QString k = key(serverID, chatID);
    // The contains test matters because value() gives an empty look for a missing key, and an
    // empty look can itself be stored.
    if (m_looks.contains(k) && m_looks.value(k) == look)
        return;
    // A copy is edited because setLooks compares with m_looks; a change in place would look equal
    // and emit nothing.
    auto looks = m_looks;
    looks.insert(k, look);
    setLooks(std::move(looks));
    save();
    // Called last, so the callback finds the store updated and the save already tried.
    if (onChange)
        onChange(ChatLookChange{ChatLookChange::Kind::saved, k, look});
}

void ChatLookStore::removeLook(const QUuid &serverID, const QString &chatID)
{
    const QString k = key(serverID, chatID);
    if (!m_looks.contains(k))
        return;
    auto looks = m_looks;
    looks.remove(k);
    setLooks(std::move(looks));
    save();
    if (onChange)
        onChange(ChatLookChange{ChatLookChange::Kind::removed, k, {}});
}

// Picks for chatID alone; chatIDs just tell which looks are in use. A look already stored for
// chatID is replaced.
std::optional<ChatLook> ChatLookStore::fillMissingLooks(const QUuid &serverID, const QString &chatID, const QStringList &chatIDs)
{
    if (catalogue.isEmpty())
        return std::nullopt;
    QList<ChatLook> taken;
    // Chats without a stored look count with their derived one, since that is what they show.
    for (const auto &other : chatIDs)
        if (other != chatID)
            taken.append(look(serverID, other));
    const ChatLook picked = pickLook(taken);
    setLook(picked, serverID, chatID);
    return picked;
}

// Gives one server's entries the other server's key. Where the target already has a look for the
// chat, that one stays and the moved one is dropped. Edits go to a copy, so the hash being walked
// keeps its iterators valid.
void ChatLookStore::moveServer(const QUuid &from, const QUuid &to)
{
    auto looks = m_looks;
    QList<ChatLookChange> changes;
    for (auto it = m_looks.begin(); it != m_looks.end(); ++it) {
        const auto parts = parseKey(it.key());
        if (!parts || parts->first != from)
            continue;
        // Removed before the insert, so if both servers are the same the entry is put back and not
        // lost.
        looks.remove(it.key());
        changes << ChatLookChange{ChatLookChange::Kind::removed, it.key(), {}};
        const QString moved = key(to, parts->second);
        if (!looks.contains(moved)) {
            looks.insert(moved, it.value());
            changes << ChatLookChange{ChatLookChange::Kind::saved, moved, it.value()};
        }
    }
    if (changes.isEmpty())
        return;
    setLooks(std::move(looks));
    save();
    // Reported after the save, each removal ahead of the entry that replaces it.
    if (onChange)
        for (const auto &change : changes)
            onChange(change);
}

namespace {

// Brings an incoming key to the form key() makes, without which look() would miss the entry.
QString normalisedKey(const QString &key)
{
    const auto parts = ChatLookStore::parseKey(key);
    return parts ? ChatLookStore::key(parts->first, parts->second) : key;
}

} // namespace

void ChatLookStore::applySynced(const QString &key, const ChatLook &look)
{
    const QString k = normalisedKey(key);
    // A repeat of what is already held stops here, without a signal or a write.
    if (m_looks.contains(k) && m_looks.value(k) == look)
        return;
    auto looks = m_looks;
    looks.insert(k, look);
    setLooks(std::move(looks));
    save();
}

void ChatLookStore::removeSynced(const QString &key)
{
    const QString k = normalisedKey(key);
    if (!m_looks.contains(k))
        return;
    auto looks = m_looks;
    looks.remove(k);
    setLooks(std::move(looks));
    save();
}

// Writes what m_looks holds now, so setLooks has to come first. A failed write is caught here, and
// callers carry on with the new looks in memory.
void ChatLookStore::save()
{
    QJsonObject o;
    const PixelWren::Sprite sprite = PixelWren::currentSprite();
    for (auto it = m_looks.begin(); it != m_looks.end(); ++it)
        o.insert(it.key(), PixelWren::encodeLook(it.value(), sprite));
    try {
        m_file.write(json::compact(o));
    } catch (const std::exception &error) {
        // The file keeps what it held; the next change writes every look again.
        qCWarning(lcChat, "couldn't save the chat looks: %s", qUtf8Printable(errorText(error)));
    }
}
