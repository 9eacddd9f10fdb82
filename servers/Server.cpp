/*
 * Reads, writes, compares and hashes server records, and cleans, matches and ranks their tags.
 * Texts are compared and hashed through the canonical helpers, so that equality and hash agree on
 * different spellings of the same Unicode text. A new stored member has to be added to fromJson(),
 * toJson(), operator== and qHash() together. Tags set in the app pass through normalizedTags(),
 * while those read from JSON are stored as they come, so the tag functions do not rely on a
 * cleaned list.
 */
#include "servers/Server.h"

#include "core/Json.h"
#include "servers/CanonicalText.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The form under which tags are told apart: lower-cased, then composed so that canonically
// equivalent spellings meet.
QString tagKey(const QString &tag)
{
    // "Prod" and "PROD" share the key "prod", and an accented letter gets one key whether it was
    // entered as one character or as letter plus accent.
    return canonical::composed(tag.toLower());
}

} // namespace

void Server::setTags(const QStringList &tags)
{
    const QStringList cleaned = normalizedTags(tags);
    // Keeps a single form for "no tags": since absent and empty lists compare as different,
    // storing an empty one would make otherwise equal servers differ.
    if (cleaned.isEmpty())
        storedTags.reset();
    else
        storedTags = cleaned;
}

QString Server::address() const
{
    QString text = user + QLatin1Char('@') + host;
    if (port != 22)
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

bool Server::hasTag(const QString &tag) const
{
    if (!storedTags)
        return false;
    // Both sides are composed before the comparison, as ignoring case alone would not match a
    // composed letter with its decomposed spelling.
    const QString wanted = canonical::composed(tag);
    return std::any_of(storedTags->begin(), storedTags->end(),
                       [&](const QString &own) { return canonical::composed(own).compare(wanted, Qt::CaseInsensitive) == 0; });
}

Server Server::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::object(value, "server");
    Server s;
    s.id = json::required<QUuid>(o, "id");
    s.name = json::required<QString>(o, "name");
    s.host = json::required<QString>(o, "host");
    s.port = json::required<quint16>(o, "port");
    s.user = json::required<QString>(o, "user");
    s.group = json::required<QString>(o, "group");
    s.viaID = json::optional<QUuid>(o, "viaID");
    s.hostKey = json::required<QString>(o, "hostKey");
    s.hostKeyFingerprint = json::required<QString>(o, "hostKeyFingerprint");
    s.addedAt = json::required<Date>(o, "addedAt");
    // Not normalised here, so blanks and duplicates in the JSON remain until setTags() is called.
    s.storedTags = json::optional<QStringList>(o, "tags");
    s.storedKeyChoices = json::optional<QMap<QString, QString>>(o, "keyChoices");
    s.storedAI = json::optional<bool>(o, "ai");
    s.color = json::optional<QString>(o, "color");
    s.icon = json::optional<QString>(o, "icon");
    s.system = json::optional<ServerSystem>(o, "system");
    return s;
}

QJsonObject Server::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "name", name);
    json::put(o, "host", host);
    json::put(o, "port", port);
    json::put(o, "user", user);
    json::put(o, "group", group);
    json::put(o, "viaID", viaID);
    json::put(o, "hostKey", hostKey);
    json::put(o, "hostKeyFingerprint", hostKeyFingerprint);
    json::put(o, "addedAt", addedAt);
    json::put(o, "color", color);
    json::put(o, "icon", icon);
    json::put(o, "system", system);
    // Writes the stored optional, not tags(), which would turn an absent list into an empty one.
    json::put(o, "tags", storedTags);
    json::put(o, "keyChoices", storedKeyChoices);
    json::put(o, "ai", storedAI);
    return o;
}

bool Server::operator==(const Server &o) const
{
    return id == o.id && canonical::equal(name, o.name) && canonical::equal(host, o.host) && port == o.port
        && canonical::equal(user, o.user) && canonical::equal(group, o.group) && viaID == o.viaID
        && canonical::equal(hostKey, o.hostKey) && canonical::equal(hostKeyFingerprint, o.hostKeyFingerprint)
        && addedAt == o.addedAt && canonical::equal(storedTags, o.storedTags)
        && canonical::equal(storedKeyChoices, o.storedKeyChoices) && storedAI == o.storedAI && canonical::equal(color, o.color)
        && canonical::equal(icon, o.icon) && system == o.system;
}

size_t qHash(const Server &s, size_t seed)
{
    // Covers the same members as operator==. Texts need canonical::hash, because a plain string
    // hash could differ for two servers that compare equal.
    seed = qHashMulti(seed, s.id);
    seed = canonical::hash(s.name, seed);
    seed = canonical::hash(s.host, seed);
    seed = qHashMulti(seed, s.port);
    seed = canonical::hash(s.user, seed);
    seed = canonical::hash(s.group, seed);
    // The flag tells an absent relay from a null id; likewise it tells an unknown AI switch from
    // an explicit false below.
    seed = qHashMulti(seed, s.viaID.has_value(), s.viaID.value_or(QUuid()));
    seed = canonical::hash(s.hostKey, seed);
    seed = canonical::hash(s.hostKeyFingerprint, seed);
    seed = qHashMulti(seed, s.addedAt);
    seed = canonical::hash(s.storedTags, seed);
    seed = canonical::hash(s.storedKeyChoices, seed);
    seed = qHashMulti(seed, s.storedAI.has_value(), s.storedAI.value_or(false));
    seed = canonical::hash(s.color, seed);
    seed = canonical::hash(s.icon, seed);
    seed = qHashMulti(seed, s.system.has_value());
    if (s.system)
        seed = qHash(*s.system, seed);
    return seed;
}

QStringList normalizedTags(const QStringList &tags)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        const QString trimmed = tag.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Trimming comes first, or " prod" and "prod" would get separate keys. The list " Prod ",
        // "prod", "", "db" comes out as "Prod", "db".
        const QString key = tagKey(trimmed);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(trimmed);
    }
    return result;
}

QStringList allServerTags(const QList<Server> &servers)
{
    struct Entry {
        QString spelling;
        QList<uint> key; // the lower-cased, composed spelling as Unicode scalar values
        int count = 0;
    };
    QList<Entry> entries;
    // Maps a tag key to a position in entries, which stays valid when appending moves the list's
    // storage.
    QHash<QString, qsizetype> index;
    for (const Server &server : servers) {
        if (!server.storedTags)
            continue;
        for (const QString &tag : *server.storedTags) {
            const QString key = tagKey(tag);
            const auto found = index.constFind(key);
            if (found != index.constEnd()) {
                // Counts occurrences, so a tag listed twice by one server counts twice.
                ++entries[*found].count;
                continue;
            }
            // Must precede the append: the current size is the position the new entry is about to
            // take.
            index.insert(key, entries.size());
            entries.append(Entry{tag, key.toUcs4(), 1});
        }
    }
    // Tags Prod, db on one server, prod on a second and DB, web on a third give db 2, Prod 2, web
    // 1, in that order. Keys are unique, so no two entries tie and the unstable sort still gives
    // one fixed order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.count != b.count)
            return a.count > b.count;
        // Compares whole code points. UTF-16 units would put characters above U+FFFF, stored as
        // surrogates, before those from U+E000 to U+FFFF.
        return a.key < b.key;
    });
    QStringList result;
    result.reserve(entries.size());
    for (const Entry &entry : entries)
        result.append(entry.spelling);
    return result;
}
