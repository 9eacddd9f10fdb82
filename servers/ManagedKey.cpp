/*
 * Turns the key library's records into JSON and back, hashes them, and holds the rules for key
 * names, key holders and public lines. Reading a key is strict about its required fields and its
 * kind, while createdAt and hardware may be missing. Writers and readers share field names and
 * enum texts, so a change on one side needs the same change on the other. keyHolders splits the
 * devices that hold a key by how recently they were seen, and isAcceptablePublicLine ties a public
 * line to its claimed fingerprint by computing it again.
 */
#include "servers/ManagedKey.h"

#include "core/Json.h"
#include "core/keys/SshKeys.h"
#include "core/keys/SshWire.h"
#include "core/sync/SyncDevice.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>

// Takes the place of a missing date, so that undated entries compare as the oldest.
Date distantPast()
{
    static const Date date = Date::fromQDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    return date;
}

QString kindText(ManagedKey::Kind kind)
{
    switch (kind) {
    case ManagedKey::Kind::device:
        return QStringLiteral("device");
    case ManagedKey::Kind::generated:
        return QStringLiteral("generated");
    case ManagedKey::Kind::imported:
        return QStringLiteral("imported");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new kind is not handled.
    return {};
}

// Matches exactly, including case. Unknown text gives nullopt, which fromJson turns into a
// failure.
std::optional<ManagedKey::Kind> parseKind(const QString &text)
{
    if (text == u"device")
        return ManagedKey::Kind::device;
    if (text == u"generated")
        return ManagedKey::Kind::generated;
    if (text == u"imported")
        return ManagedKey::Kind::imported;
    return std::nullopt;
}

QString ManagedKey::typeName(const QStringList &holderPlatforms, bool heldHere) const
{
    // A record that names an Android device's keystore is read first. Otherwise this computer keeps
    // such keys in its keyring (or this device's key in its key file), never in hardware of its own:
    // a key held here is named for that, and one held elsewhere by what holds it.
    if (enclave) {
        if (hardware == u"android_keystore")
            return QStringLiteral("Android Keystore");
        if (heldHere)
            return QStringLiteral("Keyring");
        if (holderPlatforms.contains(QStringLiteral("android")))
            return QStringLiteral("Android Keystore");
        return QStringLiteral("Device key");
    }
    // Only keys outside an enclave get this far; the others are named by where they are kept, not
    // by algorithm.
    if (algorithm == u"ssh-ed25519")
        return QStringLiteral("Ed25519");
    if (algorithm == u"ecdsa-sha2-nistp256")
        return QStringLiteral("ECDSA P-256");
    if (algorithm == u"ecdsa-sha2-nistp384")
        return QStringLiteral("ECDSA P-384");
    if (algorithm == u"ecdsa-sha2-nistp521")
        return QStringLiteral("ECDSA P-521");
    if (algorithm == u"ssh-rsa")
        return QStringLiteral("RSA");
    // An algorithm without a display name is shown by its raw name and not hidden.
    return algorithm;
}

ManagedKey ManagedKey::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "key");
    ManagedKey key;
    key.fingerprint = json::required<QString>(object, "fingerprint");
    key.name = json::required<QString>(object, "name");
    key.publicLine = json::required<QString>(object, "publicLine");
    key.algorithm = json::required<QString>(object, "algorithm");
    // Parsed into a local first, because unknown text must fail the record. Reading *kind
    // afterwards relies on json::fail not returning.
    const auto kind = parseKind(json::required<QString>(object, "kind"));
    if (!kind)
        json::fail(QStringLiteral("unknown key kind"));
    key.kind = *kind;
    key.privateOn = json::required<QStringList>(object, "privateOn");
    // A missing or unreadable creation date never fails the record.
    const auto createdAt = object.value(QLatin1StringView("createdAt"));
    // Only a JSON number counts as a date; text, null or a missing field gives the distant past.
    key.createdAt = createdAt.isDouble() ? Date::fromReference(createdAt.toDouble()) : distantPast();
    key.enclave = json::required<bool>(object, "enclave");
    const auto hardware = object.value(QLatin1StringView("hardware"));
    // A value that is not text is treated like a missing one: hardware stays empty and the record
    // still loads.
    if (hardware.isString())
        key.hardware = hardware.toString();
    return key;
}

QJsonObject ManagedKey::toJson() const
{
    QJsonObject object;
    json::put(object, "fingerprint", fingerprint);
    json::put(object, "name", name);
    json::put(object, "publicLine", publicLine);
    json::put(object, "algorithm", algorithm);
    json::put(object, "kind", kindText(kind));
    json::put(object, "privateOn", privateOn);
    json::put(object, "createdAt", createdAt);
    json::put(object, "enclave", enclave);
    json::put(object, "hardware", hardware);
    return object;
}

size_t qHash(const ManagedKey &key, size_t seed) noexcept
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, key.fingerprint);
    seed = hash(seed, key.name);
    seed = hash(seed, key.publicLine);
    seed = hash(seed, key.algorithm);
    seed = hash(seed, int(key.kind));
    seed = hash(seed, key.privateOn);
    seed = hash(seed, key.createdAt);
    seed = hash(seed, key.enclave);
    seed = hash(seed, key.hardware.value_or(QString()));
    // A missing hardware and an empty one add the same text on the line above. Hashing has_value()
    // as well tells them apart.
    return hash(seed, key.hardware.has_value());
}

// The login name plays no part: a key recorded only for "root" also counts as listed when another
// user logs in to that server.
bool ServerAccess::lists(const QString &fingerprint) const
{
    for (const auto &fingerprints : logins)
        if (fingerprints.contains(fingerprint))
            return true;
    return false;
}

ServerAccess ServerAccess::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "access");
    ServerAccess access;
    access.checkedAt = json::required<Date>(object, "checkedAt");
    const auto logins = json::required<QJsonObject>(object, "logins");
    // Each field name is a login and its value the list of fingerprints recorded for it.
    for (auto it = logins.begin(); it != logins.end(); ++it)
        access.logins.insert(it.key(), json::read<QStringList>(it.value(), "logins"));
    return access;
}

QJsonObject ServerAccess::toJson() const
{
    QJsonObject logins;
    // The local JSON object hides the member of the same name, hence this->.
    for (auto it = this->logins.begin(); it != this->logins.end(); ++it)
        logins.insert(it.key(), json::write(it.value()));
    QJsonObject object;
    json::put(object, "checkedAt", checkedAt);
    json::put(object, "logins", logins);
    return object;
}

size_t qHash(const ServerAccess &access, size_t seed) noexcept
{
    // QMap iterates in key order, so equal maps hash alike.
    QtPrivate::QHashCombine hash;
    seed = hash(seed, access.checkedAt);
    for (auto it = access.logins.begin(); it != access.logins.end(); ++it) {
        seed = hash(seed, it.key());
        seed = hash(seed, it.value());
    }
    return seed;
}

// Reads an object that has exactly one of the three names, such as {"key": {"_0": "abc"}}. None of
// them, or two such as "key" and "password" together, fails; other names are not counted.
LoginMethod LoginMethod::fromJson(const QJsonValue &value)
{
    const auto object = json::object(value, "login method");
    // The order matters: the index found here selects the case in the switch below.
    static const char *const names[] = {"deviceKey", "key", "password"};
    int found = 0;
    int which = -1;
    for (int i = 0; i < 3; ++i) {
        if (object.contains(QLatin1StringView(names[i]))) {
            ++found;
            which = i;
        }
    }
    if (found != 1)
        json::fail(QStringLiteral("Invalid number of keys found, expected one."));
    // The value must be an object for every method, although only "key" reads something from it.
    // toJson therefore writes an empty object for the other two.
    const auto payload = json::required<QJsonObject>(object, names[which]);
    switch (which) {
    case 0:
        return deviceKey();
    case 1:
        return key(json::required<QString>(payload, "_0"));
    default:
        return password();
    }
}

QJsonObject LoginMethod::toJson() const
{
    QJsonObject object;
    switch (method) {
    case Case::deviceKey:
        object.insert(QStringLiteral("deviceKey"), QJsonObject());
        break;
    case Case::key:
        object.insert(QStringLiteral("key"), QJsonObject{{QStringLiteral("_0"), fingerprint}});
        break;
    case Case::password:
        object.insert(QStringLiteral("password"), QJsonObject());
        break;
    }
    return object;
}

size_t qHash(const LoginMethod &method, size_t seed) noexcept
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, int(method.method));
    // The fingerprint has meaning only for the key method, so a leftover one in another method
    // does not change the hash.
    return method.isKey() ? hash(seed, method.fingerprint) : seed;
}

QString afterPasswordLoginText(AfterPasswordLogin value)
{
    switch (value) {
    case AfterPasswordLogin::ask:
        return QStringLiteral("ask");
    case AfterPasswordLogin::installDeviceKey:
        return QStringLiteral("installDeviceKey");
    case AfterPasswordLogin::never:
        return QStringLiteral("never");
    }
    return {};
}

// Missing or unknown text falls back to asking, so reading this setting never fails.
AfterPasswordLogin parseAfterPasswordLogin(const std::optional<QString> &text)
{
    if (text == u"installDeviceKey")
        return AfterPasswordLogin::installDeviceKey;
    if (text == u"never")
        return AfterPasswordLogin::never;
    return AfterPasswordLogin::ask;
}

const QList<AfterPasswordLogin> &allAfterPasswordLogins()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<AfterPasswordLogin> all{AfterPasswordLogin::ask, AfterPasswordLogin::installDeviceKey,
                                               AfterPasswordLogin::never};
    return all;
}

// Splits the other devices that hold a key into recent and stale ones. This device is skipped, and
// so are ids that are not in the device list.
std::pair<QList<KeyHolder>, QList<KeyHolder>> keyHolders(const QStringList &ids, const std::optional<QString> &thisDeviceID,
                                                         const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                                                         Date now)
{
    QList<KeyHolder> recent;
    QList<KeyHolder> stale;
    for (const auto &id : ids) {
        if (thisDeviceID && id == *thisDeviceID)
            continue;
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const SyncDevice &d) { return d.id == id; });
        if (device == devices.end())
            continue;
        KeyHolder holder{id, device->name, std::nullopt};
        if (seen && seen->contains(id))
            holder.lastSeen = seen->value(id);
        // Without any dates every holder counts as recent. Once dates exist, a device that has
        // none is stale. One seen exactly recentHolderWindow ago is still recent, and so is one
        // whose date lies ahead of now.
        if (!seen || (holder.lastSeen && now.secondsSince(*holder.lastSeen) <= recentHolderWindow))
            recent.append(holder);
        else
            stale.append(holder);
    }
    // Newest first. Holders without a date compare as equal and keep the order of the ids; the
    // stale list is not sorted.
    std::stable_sort(recent.begin(), recent.end(), [](const KeyHolder &a, const KeyHolder &b) {
        return a.lastSeen.value_or(distantPast()) > b.lastSeen.value_or(distantPast());
    });
    return {recent, stale};
}

namespace {
// NUL counts as a break as well, so a cleaned name or an accepted public line contains none.
bool isLineBreak(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\0':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Spaces and tabs: the white space that does not break lines.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}
} // namespace

// Makes a name fit on one line. Breaks become spaces before the ends are trimmed, so a break at
// either end disappears too: a break, "my", CR LF, "key" and a tab give "my key". Two breaks in a
// row inside the name leave two spaces.
QString cleanKeyName(const QString &name)
{
    QString joined;
    joined.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Working on single UTF-16 units is enough: no line break needs a surrogate pair, so pairs
        // are copied unchanged.
        const char16_t c = name.at(i).unicode();
        if (!isLineBreak(c)) {
            joined.append(QChar(c));
            continue;
        }
        // CR LF is one line break.
        if (c == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n')
            ++i;
        joined.append(u' ');
    }
    qsizetype start = 0;
    qsizetype end = joined.size();
    while (start < end && isBlank(joined.at(start)))
        ++start;
    while (end > start && isBlank(joined.at(end - 1)))
        --end;
    const QString trimmed = joined.mid(start, end - start);
    // A name of nothing but blanks and breaks is empty by now and gets the default name.
    return trimmed.isEmpty() ? QStringLiteral("SSH key") : trimmed;
}

namespace {
// Whether the blob holds exactly the fields of its algorithm's public key.
bool blobParses(const QString &algorithm, const QByteArray &blob)
{
    ssh_wire::Reader reader(blob);
    const auto name = reader.string();
    // The blob repeats the algorithm name. It must match the first word of the line, or the line
    // would claim one type and carry another.
    if (!name || QString::fromLatin1(*name) != algorithm)
        return false;
    if (algorithm == u"ssh-ed25519") {
        const auto key = reader.string();
        // An Ed25519 public key is always 32 bytes. atEnd() refuses a blob with extra bytes after
        // the last field.
        return key && key->size() == 32 && reader.atEnd();
    }
    if (algorithm == u"ssh-rsa") {
        const auto e = reader.string();
        const auto n = reader.string();
        return e && n && !e->isEmpty() && !n->isEmpty() && reader.atEnd();
    }
    // Curve name and point size for each algorithm. An uncompressed point is one marker byte and
    // two coordinates: 1 + 2 * 32 = 65, 1 + 2 * 48 = 97, and 1 + 2 * 66 = 133, as 521 bits need 66
    // bytes.
    static const QHash<QString, std::pair<QByteArray, int>> curves{
        {QStringLiteral("ecdsa-sha2-nistp256"), {"nistp256", 65}},
        {QStringLiteral("ecdsa-sha2-nistp384"), {"nistp384", 97}},
        {QStringLiteral("ecdsa-sha2-nistp521"), {"nistp521", 133}},
    };
    const auto curve = curves.constFind(algorithm);
    if (curve == curves.constEnd())
        return false;
    const auto curveName = reader.string();
    const auto point = reader.string();
    // The size is compared before at(0) is read, so an empty point never reaches that access. The
    // leading 4 marks the uncompressed form.
    return curveName && *curveName == curve->first && point && point->size() == curve->second && point->at(0) == 4
        && reader.atEnd();
}
} // namespace

bool isAcceptablePublicLine(const QString &line, const QString &fingerprint)
{
    // Checked over the whole line first, comment included, because key files are read line by line
    // and a break would split the entry.
    for (const QChar c : line)
        if (isLineBreak(c.unicode()))
            return false;
    // The line starts with its algorithm: authorized-keys options ahead of it are refused.
    const QString algorithm = line.section(QLatin1Char(' '), 0, 0);
    const auto blob = ssh_wire::publicLineBlob(line);
    if (!blob || !blobParses(algorithm, *blob))
        return false;
    // Computed from the line itself, so a well-formed key stored under another key's fingerprint
    // is refused.
    const auto actual = sshKeyFingerprint(line);
    return actual && *actual == fingerprint;
}
