/*
 * Remembers the reading place of each chat, keyed by server and session, in a single JSON map in
 * the user defaults. load() and save() both go through stored(), which decodes the whole map, and
 * save() writes the whole map back after a change. Each entry carries the time it was saved, which
 * decides what goes when the map outgrows its limit.
 */
#include "chat/session/ChatPlaces.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

// seq may be missing; the other fields are required, and a place without one of them throws a
// DecodeError.
ChatPlace ChatPlace::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "place");
    ChatPlace place;
    place.rowID = json::required<QString>(object, "rowID");
    place.offset = json::required<double>(object, "offset");
    place.seq = json::optional<qint64>(object, "seq");
    place.lastSeq = json::required<qint64>(object, "lastSeq");
    return place;
}

QJsonObject ChatPlace::toJson() const
{
    QJsonObject object;
    json::put(object, "rowID", rowID);
    json::put(object, "offset", offset);
    json::put(object, "seq", seq);
    json::put(object, "lastSeq", lastSeq);
    return object;
}

ChatPlaces::Saved ChatPlaces::Saved::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "saved place");
    return Saved{json::required<ChatPlace>(object, "place"), json::required<Date>(object, "at")};
}

QJsonObject ChatPlaces::Saved::toJson() const
{
    QJsonObject object;
    json::put(object, "place", place);
    json::put(object, "at", at);
    return object;
}

// The server id is part of the key because two servers may use the same session id. Session "abc"
// is stored under the server's id followed by "/abc".
QString ChatPlaces::key(const QUuid &serverID, const QString &sessionID)
{
    return uuidText(serverID) + u'/' + sessionID;
}

QMap<QString, ChatPlaces::Saved> ChatPlaces::stored(const Defaults &defaults)
{
    const auto data = defaults.dataValue(defaultsKey);
    if (!data)
        return {};
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QMap<QString, Saved> out;
    // Decoding is all or nothing: one entry that can't be read gives an empty map, not the entries
    // read before it.
    try {
        const auto object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), Saved::fromJson(it.value()));
    } catch (const DecodeError &) {
        return {};
    }
    return out;
}

std::optional<ChatPlace> ChatPlaces::load(const QUuid &serverID, const QString &sessionID, const Defaults &defaults)
{
    const auto map = stored(defaults);
    const auto it = map.constFind(key(serverID, sessionID));
    if (it == map.constEnd())
        return std::nullopt;
    return it->place;
}

// A place replaces the chat's stored one, and no place removes it. Removing an entry that isn't
// there returns without a write.
void ChatPlaces::save(const std::optional<ChatPlace> &place, const QUuid &serverID, const QString &sessionID, Defaults &defaults)
{
    // JSON cannot hold a place whose offset is not a finite number; writing one would make the
    // whole stored map unreadable, so such a place is not saved and the stored places stay.
    if (place && !std::isfinite(place->offset)) {
        qCWarning(lcChat) << "reading place not saved: its offset is not a finite number";
        return;
    }
    auto map = stored(defaults);
    const auto chatKey = key(serverID, sessionID);
    const auto entry = map.find(chatKey);
    if (!place) {
        if (entry == map.end())
            return;
        map.erase(entry);
    } else {
        // An unchanged place is not written again, so its entry also keeps its earlier time and
        // its rank by age.
        if (entry != map.end() && entry->place == *place)
            return;
        map.insert(chatKey, Saved{*place, Clock::current().now()});
    }
    // Drops the entries with the oldest times until the map is back at its limit; one entry over
    // removes one. Equal times keep the map's key order, because the sort is stable and QMap
    // iterates by key.
    if (map.size() > limit) {
        QList<std::pair<Date, QString>> byAge;
        byAge.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            byAge.append({it->at, it.key()});
        std::stable_sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        const auto excess = map.size() - limit;
        for (qsizetype i = 0; i < excess; ++i)
            map.remove(byAge[i].second);
    }
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it->toJson());
    defaults.setData(defaultsKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}
