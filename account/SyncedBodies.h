#pragma once

// The bodies of account items: the one JSON coding every body goes through (compact, keys sorted
// at every level, snake_case keys, ISO 8601 dates in whole seconds, upper-case UUIDs) and the body
// records that belong to the sync engine itself. The account client treats a body as opaque text
// and seals it; its shape is decided here. Reading never throws: a body that does not fit gives
// nothing and the caller skips the item.

#include "core/Date.h"
#include "servers/Server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <string_view>

// An account item kind: the kind text its items are stored under, and whether its ids are a
// server's UUID text (a delete then removes every letter-case variant). A kind's own descriptor
// may define its kind beside its step; the ones several parts of sync share are named here.
struct SyncKind {
    std::string_view text;
    bool uuidIds = false;

    static const SyncKind server;
    static const SyncKind apiKey;
    static const SyncKind apiKeyRemoved;
    static const SyncKind password;
    static const SyncKind sshKey;
    static const SyncKind serverAccess;
    static const SyncKind setting;
    static const SyncKind snippet;
    static const SyncKind forward;
    static const SyncKind chatConnection;
    static const SyncKind chatLook;

    constexpr bool operator==(const SyncKind &other) const { return text == other.text; }
};

inline constexpr SyncKind SyncKind::server{"server", true};
inline constexpr SyncKind SyncKind::apiKey{"api_key"};
inline constexpr SyncKind SyncKind::apiKeyRemoved{"api_key_removed"};
inline constexpr SyncKind SyncKind::password{"password", true};
inline constexpr SyncKind SyncKind::sshKey{"ssh_key"};
inline constexpr SyncKind SyncKind::serverAccess{"server_access", true};
inline constexpr SyncKind SyncKind::setting{"setting"};
inline constexpr SyncKind SyncKind::snippet{"snippet"};
inline constexpr SyncKind SyncKind::forward{"forward"};
inline constexpr SyncKind SyncKind::chatConnection{"chat_connection"};
inline constexpr SyncKind SyncKind::chatLook{"chat_look"};

QString kindText(SyncKind kind);
// The kinds whose ids are a server's UUID text; a delete removes every letter-case variant.
bool isUuidKind(SyncKind kind);

// Key coding: "hostKeyFingerprint" <-> "host_key_fingerprint".
QString snakeCaseKey(const QString &key);
QString camelCaseKey(const QString &key);
// Converts the keys of every record in `value` to snake case (or back); the values of the members
// named in `verbatim` are maps whose keys are data and stay as they are.
QJsonValue toSyncedKeys(const QJsonValue &value, const QSet<QString> &verbatim = {});
QJsonValue fromSyncedKeys(const QJsonValue &value, const QSet<QString> &verbatim = {});

// Dates in bodies: "2026-12-19T11:34:17Z"; fractions are dropped on writing and refused on reading.
QString syncedDateText(const Date &date);
std::optional<Date> parseSyncedDate(const QJsonValue &value);

// The text of a body already in body form (snake_case keys): compact, keys sorted.
QByteArray encodeSyncedBody(const QJsonObject &body);
// The object of a body text; none when it is no JSON object.
std::optional<QJsonObject> decodeSyncedBody(const QByteArray &text);

// A store's own record (camelCase keys, dates as seconds) as a body: snake_case keys, and each
// member named in `dates` (camelCase) as an ISO 8601 date in whole seconds.
QJsonObject recordBody(const QJsonObject &record, const QStringList &dates);
// The record of a body: camelCase keys, the named dates back as seconds; a named date that is no
// ISO 8601 date is left out, so the record's own reading decides. None when it is no JSON object.
std::optional<QJsonObject> bodyRecord(const QByteArray &body, const QStringList &dates);

// The body of a "server" item (the item id carries the server's id).
struct SyncedServer {
    QString name;
    QString host;
    quint16 port = 22;
    QString user;
    QString group;
    QString hostKey;
    QString hostKeyFingerprint;
    std::optional<QUuid> viaId;
    Date addedAt;
    std::optional<QStringList> tags;
    std::optional<QMap<QString, QString>> keyChoices;
    std::optional<bool> ai;
    std::optional<QString> color;
    std::optional<QString> icon;
    std::optional<ServerSystem> system;

    QJsonObject toBody() const;
    static std::optional<SyncedServer> fromBody(const QByteArray &text);
    // The saved server for the item whose id reads as `id`; tags are cleaned.
    Server server(const QUuid &id) const;
    bool operator==(const SyncedServer &) const = default;
};
SyncedServer syncedServer(const Server &server);

// The tombstone of a removed API key ("api_key_removed"); the date is whole seconds since 1970.
struct SyncedKeyRemoval {
    QString envName;
    qint64 removedAt = 0;
    QJsonObject toBody() const;
    static std::optional<SyncedKeyRemoval> fromBody(const QByteArray &text);
    bool operator==(const SyncedKeyRemoval &) const = default;
};

// What the last access check of one server found ("server_access"): its keys are its own, and the
// login names are data, never converted.
struct SyncedServerAccess {
    Date checkedAt;
    QMap<QString, QStringList> logins;
    QByteArray encode() const;
    static std::optional<SyncedServerAccess> decode(const QByteArray &text);
    bool operator==(const SyncedServerAccess &) const = default;
};

// Setting "recovery_code": when and on which device the current recovery code was made.
struct SyncedRecoveryCode {
    Date madeAt;
    QString deviceName;
    QJsonObject toBody() const;
    static std::optional<SyncedRecoveryCode> fromBody(const QByteArray &text);
    bool operator==(const SyncedRecoveryCode &) const = default;
};

// Setting "server_passwords": whether saving server passwords is on.
struct SyncedPasswordSetting {
    bool enabled = false;
    QJsonObject toBody() const;
    static std::optional<SyncedPasswordSetting> fromBody(const QByteArray &text);
};

// Setting "api_key_defaults": the default key per environment variable.
struct SyncedKeyDefaults {
    struct Entry {
        QString envName;
        QString fingerprint;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> defaults;
    // Entries sorted by variable name.
    static SyncedKeyDefaults fromTable(const QMap<QString, QString> &table);
    // A repeated variable: the later entry wins.
    QMap<QString, QString> table() const;
    QJsonObject toBody() const;
    static std::optional<SyncedKeyDefaults> fromBody(const QByteArray &text);
};

// Setting "dismissed_notices": the notice dismissals table ("<server>/<kind>" -> digest).
struct SyncedNoticeDismissals {
    struct Entry {
        QString server;
        QString kind;
        QString digest;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> dismissed;
    static SyncedNoticeDismissals fromTable(const QMap<QString, QString> &table);
    QMap<QString, QString> table() const;
    QJsonObject toBody() const;
    static std::optional<SyncedNoticeDismissals> fromBody(const QByteArray &text);
};
