#pragma once

#include "core/Date.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

class Defaults;

// Where the reader left a chat's transcript: the row at the top of the view, how far that row
// sits from the top, the seq of the event that made the row's item, and the chat's lastSeq then.
struct ChatPlace {
    QString rowID;
    double offset = 0;
    std::optional<qint64> seq;
    qint64 lastSeq = 0;

    bool operator==(const ChatPlace &) const = default;

    static ChatPlace fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

inline size_t qHash(const ChatPlace &place, size_t seed = 0) noexcept
{
    return qHashMulti(seed, place.rowID, place.offset, place.seq.has_value(), place.seq.value_or(0), place.lastSeq);
}

// Every chat's saved reading place, kept in the user defaults under "chatPlaces" and keyed by
// server id and chat id. At most 200 places are kept; the oldest go first.
class ChatPlaces {
public:
    struct Saved {
        ChatPlace place;
        Date at;

        bool operator==(const Saved &) const = default;
        static Saved fromJson(const QJsonValue &value);
        QJsonObject toJson() const;
    };

    static constexpr int limit = 200;
    static inline const QString defaultsKey = QStringLiteral("chatPlaces");

    // The whole stored map; empty when nothing is stored or it cannot be read.
    static QMap<QString, Saved> stored(const Defaults &defaults);
    static std::optional<ChatPlace> load(const QUuid &serverID, const QString &sessionID, const Defaults &defaults);
    // Stores the place, or removes the chat's entry when there is none.
    static void save(const std::optional<ChatPlace> &place, const QUuid &serverID, const QString &sessionID, Defaults &defaults);

    static QString key(const QUuid &serverID, const QString &sessionID);
};
