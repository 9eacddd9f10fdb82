/*
 * Turns records into the JSON bodies the account holds and back. Writing gives snake-case keys and
 * UTC date texts. The typed records are read inside reading, where small helpers throw Unfit at
 * the first member that does not fit, so a caller gets a complete record or none. recordBody and
 * bodyRecord do the same for plain JSON records by converting their keys as a whole, and are more
 * lenient: a date that does not parse is dropped and the rest kept.
 */
#include "account/SyncedBodies.h"

#include "core/Json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// A body that does not fit; caught where a body is read.
struct Unfit {};

// Folds null into undefined, so the readers below have one case for a member that is not there: an
// optional color of null reads as no color, while a required name of null fails.
QJsonValue member(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = member(o, key);
    if (!v.isString())
        throw Unfit();
    return v.toString();
}
// Only an absent or null member gives none. A member of another type, such as a number, still
// makes the whole body unfit.
std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = member(o, key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw Unfit();
    return v.toString();
}
// Takes whole numbers only: 22 and 22.0 pass, 22.5 does not. Both limits are compared as doubles,
// so each must still fit a qint64 after rounding to one.
qint64 whole(const QJsonValue &v, qint64 min, qint64 max)
{
    if (!v.isDouble())
        throw Unfit();
    const double d = v.toDouble();
    // Must come before the cast below, since converting a double outside the range of qint64 is
    // undefined behaviour.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
        throw Unfit();
    return qint64(d);
}
Date date(const QJsonObject &o, const char *key)
{
    const auto d = parseSyncedDate(member(o, key));
    if (!d)
        throw Unfit();
    return *d;
}
// One item that is not a string rejects the whole list, so a shortened list is never returned.
QStringList texts(const QJsonValue &v)
{
    if (!v.isArray())
        throw Unfit();
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString())
            throw Unfit();
        out << item.toString();
    }
    return out;
}
QMap<QString, QString> textMap(const QJsonValue &v)
{
    if (!v.isObject())
        throw Unfit();
    QMap<QString, QString> out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            throw Unfit();
        out.insert(it.key(), it.value().toString());
    }
    return out;
}
QJsonObject object(const QByteArray &body)
{
    const auto o = decodeSyncedBody(body);
    if (!o)
        throw Unfit();
    return *o;
}
// Runs a reader and turns Unfit or DecodeError into no value. Any other exception passes through
// to the caller. Helpers that throw Unfit have to be called inside it, as the type is private to
// this file and nothing outside could catch it by name.
template <typename F>
auto reading(F &&read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const Unfit &) {
    } catch (const DecodeError &) {
    }
    return std::nullopt;
}

// Rebuilds the value recursively with every object key passed through convert; texts, numbers and
// other plain values come back unchanged. Two keys that convert to the same name end up as one
// member, the later one in key order winning.
QJsonValue convertKeys(const QJsonValue &value, const QSet<QString> &verbatim, QString (*convert)(const QString &))
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(convertKeys(v, verbatim, convert));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject in = value.toObject();
    QJsonObject out;
    for (auto it = in.begin(); it != in.end(); ++it) {
        // Looked up by the name before conversion. The member's own key is still converted; only
        // what lies beneath it is copied untouched, which suits tables whose keys are data and not
        // field names.
        const bool keepInner = verbatim.contains(it.key());
        out.insert(convert(it.key()), keepInner ? it.value() : convertKeys(it.value(), verbatim, convert));
    }
    return out;
}

} // namespace

QString kindText(SyncKind kind)
{
    return QString::fromLatin1(kind.text.data(), qsizetype(kind.text.size()));
}

bool isUuidKind(SyncKind kind)
{
    return kind.uuidIds;
}

QString snakeCaseKey(const QString &key)
{
    // Words start before each upper-case letter; a run of upper-case letters is one word, which
    // gives up its last letter to the next word when a lower-case letter follows.
    QStringList words;
    QString word;
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (c.isUpper()) {
            const bool previousUpper = i > 0 && key[i - 1].isUpper();
            const bool nextLower = i + 1 < key.size() && key[i + 1].isLower();
            // For hostURLPath, U closes "host" because the letter before it is lower case, R and L
            // extend the run, and P closes "URL" because a lower-case letter follows, giving
            // host_url_path. The empty check keeps a leading capital from adding an empty word.
            if (!word.isEmpty() && (!previousUpper || nextLower)) {
                words << word;
                word.clear();
            }
        }
        word += c;
    }
    if (!word.isEmpty())
        words << word;
    return words.join(QLatin1Char('_')).toLower();
}

// Joins the parts between underscores and keeps leading and trailing underscores: _host_key_
// becomes _hostKey_. It does not restore runs of capitals, so viaID goes out as via_id and comes
// back as viaId; code reading a converted record must look for that spelling.
QString camelCaseKey(const QString &key)
{
    // A key without underscores may already be camel case, and the lower-casing below would turn
    // hostKey into hostkey.
    if (!key.contains(QLatin1Char('_')))
        return key;
    int lead = 0;
    while (lead < key.size() && key[lead] == QLatin1Char('_'))
        ++lead;
    int trail = 0;
    // The bound leaves out what lead has counted, so a key of underscores alone is not counted
    // twice and comes back as it was.
    while (trail < key.size() - lead && key[key.size() - 1 - trail] == QLatin1Char('_'))
        ++trail;
    // Empty parts are skipped, so a doubled underscore inside a key acts as one: a__b gives aB.
    const QStringList parts = key.mid(lead, key.size() - lead - trail).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < parts.size(); ++i) {
        const QString lower = parts[i].toLower();
        out += i == 0 ? lower : lower.left(1).toUpper() + lower.mid(1);
    }
    return QString(lead, QLatin1Char('_')) + out + QString(trail, QLatin1Char('_'));
}

QJsonValue toSyncedKeys(const QJsonValue &value, const QSet<QString> &verbatim)
{
    return convertKeys(value, verbatim, &snakeCaseKey);
}

QJsonValue fromSyncedKeys(const QJsonValue &value, const QSet<QString> &verbatim)
{
    // The verbatim members are named as they stand in the body.
    return convertKeys(value, verbatim, &camelCaseKey);
}

QString syncedDateText(const Date &date)
{
    // Bodies carry whole seconds, so a fraction is lost. Floor goes to the earlier second before
    // 1970 too: -0.5 becomes -1, where a plain cast would give 0.
    const auto whole = qint64(std::floor(date.unixSeconds()));
    return QDateTime::fromSecsSinceEpoch(whole, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<Date> parseSyncedDate(const QJsonValue &value)
{
    // Fixes the shape, so the date is the first 10 characters and the time the 8 from position 11.
    // Offsets and fractions of a second are refused.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    // Read as UTC fields from the start: a local reading could fall into a gap of daylight time.
    const QString text = value.toString();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime clock = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    // The pattern checks digits only; a text such as 2023-02-30T00:00:00Z matches it and is turned
    // away here.
    if (!day.isValid() || !clock.isValid())
        return std::nullopt;
    const QDateTime time(day, clock, Qt::UTC);
    return Date::fromUnix(double(time.toSecsSinceEpoch()));
}

// Sorted keys and the compact form make equal objects encode to equal bytes, whatever order their
// members were inserted in.
QByteArray encodeSyncedBody(const QJsonObject &body)
{
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Only an object at the top level counts; an array, or text that does not parse, gives none.
std::optional<QJsonObject> decodeSyncedBody(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The names in dates are the record's own, before conversion, so the dates are rewritten first and
// the keys after. Only top-level members are looked at.
QJsonObject recordBody(const QJsonObject &record, const QStringList &dates)
{
    QJsonObject converted = record;
    for (const QString &key : dates) {
        const QJsonValue value = converted.value(key);
        // A listed member that is missing or not a number goes out unchanged.
        if (value.isDouble())
            converted.insert(key, syncedDateText(Date::fromReference(value.toDouble())));
    }
    return toSyncedKeys(converted).toObject();
}

std::optional<QJsonObject> bodyRecord(const QByteArray &body, const QStringList &dates)
{
    const auto object = decodeSyncedBody(body);
    if (!object)
        return std::nullopt;
    // Keys are converted before the dates are looked up, because dates holds the camel-case names
    // of the record.
    QJsonObject record = fromSyncedKeys(*object).toObject();
    for (const QString &key : dates) {
        if (!record.contains(key))
            continue;
        // A date that does not parse is removed, so the record reads as one without that date
        // instead of carrying a text where a number is expected.
        if (const auto date = parseSyncedDate(record.value(key)))
            record.insert(key, date->secondsSinceReferenceDate);
        else
            record.remove(key);
    }
    return record;
}

// --- servers

QJsonObject SyncedServer::toBody() const
{
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("host"), host},
                  {QStringLiteral("port"), int(port)},
                  {QStringLiteral("user"), user},
                  {QStringLiteral("group"), group},
                  {QStringLiteral("host_key"), hostKey},
                  {QStringLiteral("host_key_fingerprint"), hostKeyFingerprint},
                  {QStringLiteral("added_at"), syncedDateText(addedAt)}};
    // From here on members are written only when there is something to say. A missing member is
    // how the reader learns that a value is not set, so an explicit false for ai is still written.
    if (viaId)
        o.insert(QStringLiteral("via_id"), uuidText(*viaId));
    // An empty list is left out like a missing one, so both give the same body.
    if (tags && !tags->isEmpty())
        o.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    if (keyChoices)
        o.insert(QStringLiteral("key_choices"), json::write(*keyChoices));
    if (ai)
        o.insert(QStringLiteral("ai"), *ai);
    if (color)
        o.insert(QStringLiteral("color"), *color);
    if (icon)
        o.insert(QStringLiteral("icon"), *icon);
    // The nested object uses the same key conversion as a whole record, and fromBody has to undo
    // it before ServerSystem reads it.
    if (system)
        o.insert(QStringLiteral("system"), toSyncedKeys(system->toJson()));
    return o;
}

std::optional<SyncedServer> SyncedServer::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonObject o = object(body);
        SyncedServer s;
        s.name = text(o, "name");
        s.host = text(o, "host");
        // The range check makes the narrowing lossless: 65535 passes, 65536 makes the body unfit,
        // and 0 is accepted.
        s.port = quint16(whole(member(o, "port"), 0, 65535));
        s.user = text(o, "user");
        s.group = text(o, "group");
        s.hostKey = text(o, "host_key");
        s.hostKeyFingerprint = text(o, "host_key_fingerprint");
        // An id that does not parse rejects the whole body; the server is not returned as if it
        // had no via server.
        if (const auto via = optionalText(o, "via_id")) {
            const auto id = parseUuid(*via);
            if (!id)
                throw Unfit();
            s.viaId = *id;
        }
        s.addedAt = date(o, "added_at");
        if (const QJsonValue v = member(o, "tags"); !v.isUndefined())
            s.tags = texts(v);
        if (const QJsonValue v = member(o, "key_choices"); !v.isUndefined())
            s.keyChoices = textMap(v);
        if (const QJsonValue v = member(o, "ai"); !v.isUndefined()) {
            if (!v.isBool())
                throw Unfit();
            s.ai = v.toBool();
        }
        s.color = optionalText(o, "color");
        s.icon = optionalText(o, "icon");
        if (const QJsonValue v = member(o, "system"); !v.isUndefined()) {
            if (!v.isObject())
                throw Unfit();
            s.system = ServerSystem::fromJson(fromSyncedKeys(v));
        }
        return s;
    });
}

// The body does not contain the id, so the caller supplies the one the item is held under.
Server SyncedServer::server(const QUuid &id) const
{
    Server s;
    s.id = id;
    s.name = name;
    s.host = host;
    s.port = port;
    s.user = user;
    s.group = group;
    s.viaID = viaId;
    s.hostKey = hostKey;
    s.hostKeyFingerprint = hostKeyFingerprint;
    s.addedAt = addedAt;
    s.storedTags = std::nullopt;
    // setTags is called only for a list that is present, so a server without tags keeps the unset
    // value given above.
    if (tags)
        s.setTags(*tags);
    s.storedKeyChoices = keyChoices;
    s.storedAI = ai;
    s.color = color;
    s.icon = icon;
    s.system = system;
    return s;
}

// The reverse of server(), except that the id is left behind. A new synced field has to be added
// in both, and in toBody and fromBody, or it is lost on the way.
SyncedServer syncedServer(const Server &server)
{
    SyncedServer s;
    s.name = server.name;
    s.host = server.host;
    s.port = server.port;
    s.user = server.user;
    s.group = server.group;
    s.hostKey = server.hostKey;
    s.hostKeyFingerprint = server.hostKeyFingerprint;
    s.viaId = server.viaID;
    s.addedAt = server.addedAt;
    // Matches toBody, which leaves out empty tags, so a record made here and one read back from
    // its body agree on them.
    if (server.storedTags && !server.storedTags->isEmpty())
        s.tags = server.storedTags;
    s.keyChoices = server.storedKeyChoices;
    s.ai = server.storedAI;
    s.color = server.color;
    s.icon = server.icon;
    s.system = server.system;
    return s;
}

// --- small records

QJsonObject SyncedKeyRemoval::toBody() const
{
    // removed_at goes out as a plain number, unlike the dates of the other records.
    return {{QStringLiteral("env_name"), envName}, {QStringLiteral("removed_at"), removedAt}};
}

std::optional<SyncedKeyRemoval> SyncedKeyRemoval::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonObject o = object(body);
        // The halved limits keep the cast in whole() in range: the upper one rounds to 2^62 as a
        // double, which a qint64 holds, while the full maximum would round to 2^63, which it does
        // not.
        return SyncedKeyRemoval{
            text(o, "env_name"),
            whole(member(o, "removed_at"), std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2)};
    });
}

QByteArray SyncedServerAccess::encode() const
{
    QJsonObject logs;
    for (auto it = logins.begin(); it != logins.end(); ++it)
        logs.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return encodeSyncedBody({{QStringLiteral("checked_at"), syncedDateText(checkedAt)}, {QStringLiteral("logins"), logs}});
}

std::optional<SyncedServerAccess> SyncedServerAccess::decode(const QByteArray &body)
{
    return reading([&] {
        const QJsonObject o = object(body);
        SyncedServerAccess a;
        a.checkedAt = date(o, "checked_at");
        // The table must be present even when it is empty; a body without logins gives no record.
        const QJsonValue logs = member(o, "logins");
        if (!logs.isObject())
            throw Unfit();
        const QJsonObject l = logs.toObject();
        // The keys are data and stay as they are. One list that does not fit discards the whole
        // record, not just its entry.
        for (auto it = l.begin(); it != l.end(); ++it)
            a.logins.insert(it.key(), texts(it.value()));
        return a;
    });
}

QJsonObject SyncedRecoveryCode::toBody() const
{
    return {{QStringLiteral("made_at"), syncedDateText(madeAt)}, {QStringLiteral("device_name"), deviceName}};
}

std::optional<SyncedRecoveryCode> SyncedRecoveryCode::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonObject o = object(body);
        return SyncedRecoveryCode{date(o, "made_at"), text(o, "device_name")};
    });
}

QJsonObject SyncedPasswordSetting::toBody() const
{
    return {{QStringLiteral("enabled"), enabled}};
}

std::optional<SyncedPasswordSetting> SyncedPasswordSetting::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonValue v = member(object(body), "enabled");
        // Only a JSON true or false is accepted; 1 or "true" makes the body unfit.
        if (!v.isBool())
            throw Unfit();
        return SyncedPasswordSetting{v.toBool()};
    });
}

// Since the entries follow the table's key order, the same table always gives the same list and so
// the same encoded body.
SyncedKeyDefaults SyncedKeyDefaults::fromTable(const QMap<QString, QString> &table)
{
    SyncedKeyDefaults out;
    for (auto it = table.begin(); it != table.end(); ++it) // QMap iterates in ascending key order
        out.defaults.append({it.key(), it.value()});
    return out;
}

// The list may name a variable twice, as fromBody does not check for that; the later entry's
// fingerprint then wins.
QMap<QString, QString> SyncedKeyDefaults::table() const
{
    QMap<QString, QString> out;
    for (const Entry &e : defaults)
        out.insert(e.envName, e.fingerprint);
    return out;
}

QJsonObject SyncedKeyDefaults::toBody() const
{
    QJsonArray list;
    for (const Entry &e : defaults)
        list.append(QJsonObject{{QStringLiteral("env_name"), e.envName}, {QStringLiteral("fingerprint"), e.fingerprint}});
    return {{QStringLiteral("defaults"), list}};
}

std::optional<SyncedKeyDefaults> SyncedKeyDefaults::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonValue list = member(object(body), "defaults");
        if (!list.isArray())
            throw Unfit();
        SyncedKeyDefaults out;
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isObject())
                throw Unfit();
            out.defaults.append({text(v.toObject(), "env_name"), text(v.toObject(), "fingerprint")});
        }
        return out;
    });
}

// Splits each key into server and kind at the first slash that follows any leading ones. "a/b/c"
// gives server "a" and kind "b/c"; "//x/y" gives "//x" and "y".
SyncedNoticeDismissals SyncedNoticeDismissals::fromTable(const QMap<QString, QString> &table)
{
    SyncedNoticeDismissals out;
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString &key = it.key();
        int start = 0;
        while (start < key.size() && key[start] == QLatin1Char('/'))
            ++start;
        const int slash = key.indexOf(QLatin1Char('/'), start);
        // Keys with no such slash, or nothing after it, cannot fill both parts and are left out:
        // "/x" and "a/" are both skipped.
        if (slash < 0 || slash + 1 >= key.size())
            continue;
        out.dismissed.append({key.left(slash), key.mid(slash + 1), it.value()});
    }
    return out;
}

// Joins with the slash that fromTable split at, so the keys it kept come back exactly. Entries
// with equal joined keys collapse to the last one's digest.
QMap<QString, QString> SyncedNoticeDismissals::table() const
{
    QMap<QString, QString> out;
    for (const Entry &e : dismissed)
        out.insert(e.server + QLatin1Char('/') + e.kind, e.digest);
    return out;
}

QJsonObject SyncedNoticeDismissals::toBody() const
{
    QJsonArray list;
    for (const Entry &e : dismissed)
        list.append(QJsonObject{
            {QStringLiteral("server"), e.server}, {QStringLiteral("kind"), e.kind}, {QStringLiteral("digest"), e.digest}});
    return {{QStringLiteral("dismissed"), list}};
}

// Entries are taken as the body lists them, with order, duplicates and empty texts kept; one entry
// that does not fit rejects them all.
std::optional<SyncedNoticeDismissals> SyncedNoticeDismissals::fromBody(const QByteArray &body)
{
    return reading([&] {
        const QJsonValue list = member(object(body), "dismissed");
        if (!list.isArray())
            throw Unfit();
        SyncedNoticeDismissals out;
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isObject())
                throw Unfit();
            const QJsonObject e = v.toObject();
            out.dismissed.append({text(e, "server"), text(e, "kind"), text(e, "digest")});
        }
        return out;
    });
}
