#pragma once

// The records behind the user's SSH key list and what the app knows about logging in to each
// server: keys, access records, login methods, the after-password choice, change events and the
// devices that hold a key's private half.

#include "core/Date.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

struct SyncDevice;

// The earliest representable date (January 1 of year 1, 00:00 UTC): what a key record without a
// readable creation date gets.
Date distantPast();

// One SSH key the user manages. Its private half lives in the key vault of whichever devices hold
// it, never here. Identified by its fingerprint.
struct ManagedKey {
    enum class Kind { device, generated, imported };

    QString fingerprint;
    QString name;
    QString publicLine;
    QString algorithm;
    Kind kind = Kind::generated;
    QStringList privateOn;
    Date createdAt = distantPast();
    bool enclave = false;
    std::optional<QString> hardware;

    // The display name of the key's type, given the platforms of the other devices that hold the
    // private half and whether this device holds it.
    QString typeName(const QStringList &holderPlatforms, bool heldHere) const;

    static ManagedKey fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const ManagedKey &) const = default;
};

size_t qHash(const ManagedKey &key, size_t seed = 0) noexcept;
QString kindText(ManagedKey::Kind kind);
std::optional<ManagedKey::Kind> parseKind(const QString &text);

// What the last check of one server's authorized keys found: per login name on the server, the
// fingerprints of the user's keys in that login's authorized keys.
struct ServerAccess {
    Date checkedAt;
    QMap<QString, QStringList> logins;

    // Whether any login name lists the fingerprint.
    bool lists(const QString &fingerprint) const;

    static ServerAccess fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const ServerAccess &) const = default;
};

size_t qHash(const ServerAccess &access, size_t seed = 0) noexcept;

// How the app logs in to one server.
struct LoginMethod {
    enum class Case { deviceKey, key, password };

    Case method = Case::deviceKey;
    QString fingerprint; // for key only

    static LoginMethod deviceKey() { return {Case::deviceKey, {}}; }
    static LoginMethod key(QString fingerprint) { return {Case::key, std::move(fingerprint)}; }
    static LoginMethod password() { return {Case::password, {}}; }

    bool isDeviceKey() const { return method == Case::deviceKey; }
    bool isKey() const { return method == Case::key; }
    bool isPassword() const { return method == Case::password; }

    // {"deviceKey":{}}, {"key":{"_0":fingerprint}} or {"password":{}}.
    static LoginMethod fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const LoginMethod &other) const
    {
        return method == other.method && (method != Case::key || fingerprint == other.fingerprint);
    }
};

size_t qHash(const LoginMethod &method, size_t seed = 0) noexcept;

// What the app does after the user logged in to a server with a password.
enum class AfterPasswordLogin { ask, installDeviceKey, never };

QString afterPasswordLoginText(AfterPasswordLogin value);
// "installDeviceKey" and "never" exactly; anything else reads as ask.
AfterPasswordLogin parseAfterPasswordLogin(const std::optional<QString> &text);
const QList<AfterPasswordLogin> &allAfterPasswordLogins();

// A local change of the key library, reported to its listener so that account sync can send it.
struct SshKeyChange {
    enum class Kind { saved, removed, access };

    Kind kind = Kind::saved;
    ManagedKey key;      // saved, removed
    QUuid serverID;      // access
    ServerAccess access; // access

    static SshKeyChange saved(ManagedKey key) { return {Kind::saved, std::move(key), {}, {}}; }
    static SshKeyChange removed(ManagedKey key) { return {Kind::removed, std::move(key), {}, {}}; }
    static SshKeyChange accessChanged(QUuid serverID, ServerAccess access)
    {
        return {Kind::access, {}, serverID, std::move(access)};
    }

    bool operator==(const SshKeyChange &) const = default;
};

// One of the user's other devices that holds a key's private half.
struct KeyHolder {
    QString id;
    QString name;
    std::optional<Date> lastSeen;

    bool operator==(const KeyHolder &) const = default;
};

// Last-seen dates per account device id, as the account reports them.
using DevicesSeen = QHash<QString, Date>;

// A holder seen within this many seconds counts as recent.
inline constexpr double recentHolderWindow = 2592000; // 30 days

// Splits the devices among `ids` into recent holders (newest first) and stale ones (in id order).
// This device and ids no device of the list has are left out. Without last-seen dates every holder
// is recent.
std::pair<QList<KeyHolder>, QList<KeyHolder>> keyHolders(const QStringList &ids, const std::optional<QString> &thisDeviceID,
                                                         const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                                                         Date now);

// Whether a public key line that came from outside (account sync, a server) may be taken as the
// line of the key with `fingerprint`: one line of a known algorithm ("ssh-ed25519",
// "ecdsa-sha2-nistp256/384/521", "ssh-rsa") without options, whose key blob parses for that
// algorithm and whose fingerprint is the given one. Only such a line may ever be written to a server.
bool isAcceptablePublicLine(const QString &line, const QString &fingerprint);

// The name to store for a key: one trimmed line, "SSH key" when nothing is left. Every kind of line
// break (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029) and NUL becomes one space.
QString cleanKeyName(const QString &name);
