/*
 * Keeps one account on this device: its account key, its sealed items and the versions applied to
 * them. Creating, signing in, recovering, restoring and joining by pairing all end with key,
 * device id and epoch set, which signed requests and item sealing rely on. A pull puts each item
 * through takeItem, settles bodies of the earlier format, sends back what the service should hold
 * instead, and then saves the local copy. Edits go through write, which seals, sends and then
 * holds. After a change of the account key everything is read again from cursor 0.
 */
#include "core/sync/SyncAccount.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/sync/SyncCrypto.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

#include <sodium.h>

#include <cmath>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(syncLog, "sync")

// Request bodies are built inside lambdas: GCC 12 destroys the temporaries of a braced list in a
// coroutine twice.

QString accountText(const char *text)
{
    return QCoreApplication::translate("SyncAccount", text);
}

const QByteArray accountKeyContext = QByteArray("vantle-account-key");

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Strict Base64 from the service; empty when it is not.
QByteArray unb64(const QJsonValue &value)
{
    // Text outside Latin-1 turns into "?", which is no Base64 digit and stops the decoding. A
    // value that is not a string reads as empty text, so callers see an absent field and a damaged
    // one alike.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString idText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

CoreError unreadable()
{
    return CoreError::failed(accountText("The account service sent an answer this app cannot read."));
}

// Argon2id on a thread of its own: it takes a good part of a second and much memory. (The work
// is not handed to inBackground: GCC 12 destroys a capturing lambda inside a co_await twice.)
QCoro::Task<SyncCrypto::PasswordKeys> deriveKeys(QString password, QByteArray salt, qint64 ops, qint64 mem)
{
    // The thread is detached, so it works on copies and not on the coroutine's own variables. An
    // exception leaving a thread function would end the program, so it is caught and handed to the
    // promise instead.
    Promise<SyncCrypto::PasswordKeys> promise;
    std::thread([password, salt, ops, mem, promise] {
        try {
            promise.fulfil(SyncCrypto::passwordKeys(password, salt, ops, mem));
        } catch (...) {
            promise.fail(std::current_exception());
        }
    }).detach();
    co_return co_await std::move(promise);
}

QJsonObject deviceJson(const SyncAccount::Local &local)
{
    return {{QLatin1String("name"), local.deviceName},
            {QLatin1String("platform"), local.platform},
            {QLatin1String("publicKey"), b64(local.signingPublicKey)}};
}

// What a device statement says: the device's signing key (which its requests are checked against
// and key boxes are sealed to), its push key once known, and its name.
QByteArray statementBody(const QByteArray &signingKey, const QByteArray &pushKey, const QString &name)
{
    QJsonObject o{{QLatin1String("signing_key"), b64(signingKey)}, {QLatin1String("name"), name}};
    if (!pushKey.isEmpty())
        o.insert(QLatin1String("push_key"), b64(pushKey));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Called first on each way into an account. Later code uses the signer without testing it for
// null, so this check has to stay ahead of the constructor.
void checkLocal(const SyncAccount::Local &local)
{
    if (!local.signer || local.signer->publicKey() != local.signingPublicKey)
        throw CoreError::failed(accountText("This device's account key does not match its public key."));
}

} // namespace

// What openWithPassword found out, kept apart from the members: unlock and removeDevice take over
// key and epoch, while the password change, the recovery code and the account deletion use it for
// their request.
struct SyncAccount::AccountKeys {
    SyncCrypto::PasswordKeys password;
    QByteArray accountKey;
    qint64 epoch = 0;
    QByteArray recoveryPublic;
    bool hasRecoveryCode = false;
};

// Leaves the account half set up: the signer is in place, but takeUp, restore or joined must still
// fill in device id, epoch and account key before a signed call. The folder made here serves the
// request counter, the versions and the local copy; without a data directory none of them gets a
// file.
SyncAccount::SyncAccount(ServiceAddress address, Local local) : m_wire(std::move(address)), m_local(std::move(local))
{
    m_signing.signer = m_local.signer;
    if (!m_local.dataDir.isEmpty()) {
        QDir().mkpath(m_local.dataDir);
        m_wire.setCounterFile(QDir(m_local.dataDir).filePath(QLatin1String("request-counter")));
    }
}

SyncAccount::~SyncAccount()
{
    if (!m_accountKey.isEmpty())
        sodium_memzero(m_accountKey.data(), size_t(m_accountKey.size()));
}

// The account key is random and does not come from the password, which only wraps it. The request
// carries the wrapped key and an authentication key, not the password or the account key itself,
// and a later password change can wrap the same key anew.
QCoro::Task<std::shared_ptr<SyncAccount>> SyncAccount::create(QString serviceAddress, QString email, QString password,
                                                              Local local)
{
    checkLocal(local);
    std::shared_ptr<SyncAccount> account(new SyncAccount(ServiceAddress::parse(serviceAddress), std::move(local)));
    const QByteArray salt = SyncCrypto::randomBytes(SyncCrypto::saltSize);
    const auto keys = co_await deriveKeys(password, salt, SyncCrypto::opsLimit, SyncCrypto::memLimit);
    const QByteArray accountKey = SyncCrypto::randomBytes(SyncCrypto::keySize);
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("email"), email},
                           {QLatin1String("salt"), b64(salt)},
                           {QLatin1String("opsLimit"), SyncCrypto::opsLimit},
                           {QLatin1String("memLimit"), SyncCrypto::memLimit},
                           {QLatin1String("authKey"), b64(keys.authKey)},
                           {QLatin1String("wrappedKey"), b64(SyncCrypto::seal(keys.wrapKey, accountKey, accountKeyContext))},
                           {QLatin1String("device"), deviceJson(account->m_local)}};
    }();
    const QJsonObject made = co_await account->m_wire.post(QLatin1String("/v1/accounts"), body);
    // Has to come before vouching: the statement is sealed with the account key and sent in a
    // signed call, and takeUp sets what both need.
    account->takeUp(email, made, accountKey);
    co_await account->vouchOnJoining();
    co_return account;
}

QCoro::Task<std::shared_ptr<SyncAccount>> SyncAccount::signIn(QString serviceAddress, QString email, QString password,
                                                              Local local)
{
    checkLocal(local);
    std::shared_ptr<SyncAccount> account(new SyncAccount(ServiceAddress::parse(serviceAddress), std::move(local)));
    const QJsonObject emailBody = [&] { return QJsonObject{{QLatin1String("email"), email}}; }();
    const QJsonObject params = co_await account->m_wire.post(QLatin1String("/v1/account/params"), emailBody);
    // Named first: GCC 12 mishandles temporaries that a co_await's operand holds.
    const QByteArray salt = unb64(params.value(QLatin1String("salt")));
    // The cost values stored with the account, not this app's constants: the same password, salt
    // and costs are needed to arrive at the key that wrapped the account key.
    const qint64 ops = params.value(QLatin1String("opsLimit")).toInteger();
    const qint64 mem = params.value(QLatin1String("memLimit")).toInteger();
    const auto keys = co_await deriveKeys(password, salt, ops, mem);
    // Signed with this device's key: a device the account knows (one that signed out) is held
    // back only by its own failures, never by others' from its address.
    const qint64 at = qint64(std::llround(Clock::current().now().unixSeconds() * 1000));
    // The time is in whole milliseconds, rounded: 1700000000.1234 seconds become 1700000000123.
    // The same number is signed and sent, because the signature can be checked only against the
    // exact text it was made from.
    const QByteArray proof = account->m_local.signer->sign(SyncWire::signInProofText(email, b64(keys.authKey), at));
    const QJsonObject body = [&] {
        return QJsonObject{
            {QLatin1String("email"), email},
            {QLatin1String("authKey"), b64(keys.authKey)},
            {QLatin1String("device"), deviceJson(account->m_local)},
            {QLatin1String("proof"), QJsonObject{{QLatin1String("at"), at}, {QLatin1String("signature"), b64(proof)}}}};
    }();
    const QJsonObject in = co_await account->m_wire.post(QLatin1String("/v1/signin"), body);
    const auto accountKey = SyncCrypto::open(keys.wrapKey, unb64(in.value(QLatin1String("wrappedKey"))), accountKeyContext);
    if (!accountKey)
        throw CoreError::authenticationFailed();
    account->takeUp(email, in, *accountKey);
    co_await account->vouchOnJoining();
    co_return account;
}

// Sets what the service's answer to a join decides. The address is kept trimmed and in lower case,
// although the request carried it as typed. loadVersions comes last because it is given the
// account id. The local copy is not read here, so the items come from the next pull.
void SyncAccount::takeUp(const QString &email, const QJsonObject &joined, const QByteArray &accountKey)
{
    m_email = email.trimmed().toLower();
    m_accountId = idText(joined.value(QLatin1String("account")));
    m_signing.device = joined.value(QLatin1String("device")).toString();
    m_signing.epoch = joined.value(QLatin1String("epoch")).toInteger();
    m_accountKey = accountKey;
    loadVersions();
}

// The recovery code yields a key that authenticates to the service and a key pair that opens the
// account key sealed to it. The first request fetches that sealed key, the second stores it
// wrapped for the new password. The account key stays the same, so the items need no new sealing.
QCoro::Task<std::shared_ptr<SyncAccount>> SyncAccount::recover(QString serviceAddress, QString email, QString recoveryCode,
                                                               QString newPassword, Local local)
{
    checkLocal(local);
    std::shared_ptr<SyncAccount> account(new SyncAccount(ServiceAddress::parse(serviceAddress), std::move(local)));
    const auto code = SyncCrypto::recoveryCodeBytes(recoveryCode);
    if (!code)
        throw CoreError::failed(accountText("Wrong email or recovery code."));
    const auto recovery = SyncCrypto::recoveryKeys(*code);
    QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("email"), email}, {QLatin1String("recoveryAuth"), b64(recovery.authKey)}};
    }();
    const QJsonObject sealed = co_await account->m_wire.post(QLatin1String("/v1/recover/key"), body, SyncWire::Refusal::message);
    const auto accountKey = SyncCrypto::openSealed(recovery.box.publicKey, recovery.box.secretKey,
                                                   unb64(sealed.value(QLatin1String("recoverySealed"))));
    if (!accountKey)
        throw CoreError::failed(accountText("Wrong email or recovery code."));
    const QByteArray salt = SyncCrypto::randomBytes(SyncCrypto::saltSize);
    const auto keys = co_await deriveKeys(newPassword, salt, SyncCrypto::opsLimit, SyncCrypto::memLimit);
    body.insert(QLatin1String("salt"), b64(salt));
    body.insert(QLatin1String("opsLimit"), SyncCrypto::opsLimit);
    body.insert(QLatin1String("memLimit"), SyncCrypto::memLimit);
    body.insert(QLatin1String("authKey"), b64(keys.authKey));
    body.insert(QLatin1String("wrappedKey"), b64(SyncCrypto::seal(keys.wrapKey, *accountKey, accountKeyContext)));
    body.insert(QLatin1String("device"), deviceJson(account->m_local));
    const QJsonObject in = co_await account->m_wire.post(QLatin1String("/v1/recover"), body, SyncWire::Refusal::message);
    account->takeUp(email, in, *accountKey);
    co_await account->vouchOnJoining();
    co_return account;
}

QCoro::Task<std::shared_ptr<SyncAccount>> SyncAccount::restore(QString secretsJson, Local local)
{
    checkLocal(local);
    // Text that is not JSON gives an empty object, whose "v" reads as 0, so it ends in the same
    // error as a wrong version or key length.
    const QJsonObject s = QJsonDocument::fromJson(secretsJson.toUtf8()).object();
    const QByteArray key = unb64(s.value(QLatin1String("key")));
    const QString device = s.value(QLatin1String("device")).toString();
    if (s.value(QLatin1String("v")).toInt() != 1 || key.size() != SyncCrypto::keySize || device.isEmpty())
        throw CoreError::failed(accountText("The stored account secrets are damaged. Sign in again."));
    // The account knows this device by its key: another key could sign nothing it accepts.
    if (unb64(s.value(QLatin1String("deviceKey"))) != local.signingPublicKey)
        throw CoreError::failed(accountText("This device's key is not the one the account knows. Sign in again."));
    std::shared_ptr<SyncAccount> account(
        new SyncAccount(ServiceAddress::parse(s.value(QLatin1String("service")).toString()), std::move(local)));
    account->m_email = s.value(QLatin1String("email")).toString();
    account->m_accountId = s.value(QLatin1String("account")).toString();
    account->m_signing.device = device;
    account->m_signing.epoch = s.value(QLatin1String("epoch")).toInteger();
    account->m_accountKey = key;
    // Versions go first: loadCopy runs each item through takeItem, which compares it with the
    // applied versions and opens it with the key set above.
    account->loadVersions();
    account->loadCopy();
    co_return account;
}

// Reads the payload that approvePairing builds on the other device, so field names and "v" must
// match there. The device id comes separately, from the service. No statement is sent here; the
// first pull does that through catchUp.
std::shared_ptr<SyncAccount> SyncAccount::joined(ServiceAddress address, const QByteArray &payload, QString deviceId, Local local)
{
    checkLocal(local);
    const QJsonObject p = QJsonDocument::fromJson(payload).object();
    const QByteArray key = unb64(p.value(QLatin1String("key")));
    if (p.value(QLatin1String("v")).toInt() != 1 || key.size() != SyncCrypto::keySize || deviceId.isEmpty())
        throw CoreError::failed(accountText("The approving device sent an account this app cannot read."));
    std::shared_ptr<SyncAccount> account(new SyncAccount(std::move(address), std::move(local)));
    account->m_email = p.value(QLatin1String("email")).toString();
    account->m_accountId = p.value(QLatin1String("account")).toString();
    account->m_signing.device = deviceId;
    account->m_signing.epoch = p.value(QLatin1String("epoch")).toInteger();
    account->m_accountKey = key;
    account->loadVersions();
    // Set after loadVersions, which fills the same object. From here on, bodies of the earlier
    // format from the service are refused, already in the first pull.
    if (p.value(QLatin1String("itemFormat")).toInt() >= ItemSeal::format)
        account->m_versions.setMoved();
    return account;
}

// The counterpart of restore, with the same field names. It holds the account key unsealed, so it
// belongs in the keyring and not beside the local copy. unlock and removeDevice can change key and
// epoch, so the stored text has to be made again after them.
QString SyncAccount::secretsJSON() const
{
    const QJsonObject s{{QLatin1String("v"), 1},
                        {QLatin1String("service"), m_wire.address().text},
                        {QLatin1String("email"), m_email},
                        {QLatin1String("account"), m_accountId},
                        {QLatin1String("device"), m_signing.device},
                        {QLatin1String("key"), b64(m_accountKey)},
                        {QLatin1String("epoch"), m_signing.epoch},
                        {QLatin1String("deviceKey"), b64(m_local.signingPublicKey)}};
    return QString::fromUtf8(QJsonDocument(s).toJson(QJsonDocument::Compact));
}

QCoro::Task<QJsonObject> SyncAccount::call(QByteArray method, QString target, std::optional<QJsonObject> body)
{
    co_return co_await m_wire.call(method, target, body, m_signing);
}

// self keeps the account alive while the coroutine waits, even if the caller lets go of it; the
// other coroutines hold it for the same reason. A failure on the way skips saveCopy, so a restart
// goes on from the cursor last saved.
QCoro::Task<void> SyncAccount::pull()
{
    auto self = shared_from_this();
    co_await pullInto(m_cursor, false);
    co_await catchUp();
    saveCopy();
}

// With replace set, each held item starts out unconfirmed. takeItem and settleEarlier strike off
// what they accept; the rest is sealed with the current key and queued for catchUp. For a full
// read the caller must first set the new account key and put m_cursor at 0.
QCoro::Task<void> SyncAccount::pullInto(qint64 since, bool replace)
{
    auto self = shared_from_this();
    // Everything is read again (under a new key): what this device holds stays until a newer
    // write replaces it, so the service cannot drop an item by leaving it out.
    m_unconfirmed.clear();
    if (replace)
        for (auto kind = m_items.cbegin(); kind != m_items.cend(); ++kind)
            for (auto item = kind.value().cbegin(); item != kind.value().cend(); ++item)
                m_unconfirmed.insert({kind.key(), item.key()});
    for (;;) {
        const QJsonObject page = co_await call("GET", QString(QLatin1String("/v1/pull?since=%1")).arg(since));
        applyPage(page);
        // m_cursor only moves forward during a pull, which is why a full read needs it reset. If
        // it still stood at 500 and the first page ended at 100, the next request would ask from
        // 500 and skip what lies between.
        since = m_cursor;
        if (!page.value(QLatin1String("more")).toBool())
            break;
    }
    // Has to follow the last page, when it is known whether the account has moved, and precede the
    // loop below, because it strikes items off the unconfirmed ones.
    settleEarlier();
    // Left out under the new key: sealed again with it, and sent back.
    for (const auto &[kind, id] : std::as_const(m_unconfirmed)) {
        auto found = m_items[kind].find(id);
        if (found == m_items[kind].end())
            continue;
        // Sealed from the opened text, since the held bytes may be under the old key, which would
        // not open for a device that has only the new one.
        found->sealed = ItemSeal::sealAgain(m_accountKey, kind, id, found->opened);
        m_behind.insert({kind, id});
    }
    m_unconfirmed.clear();
}

void SyncAccount::refuse(const QString &kind, const char *why, Source source)
{
    if (source == Source::copy) {
        qCDebug(syncLog) << "left out an item of the local copy:" << why << kind;
        return;
    }
    m_versions.countRefusal();
    qCWarning(syncLog) << "refused an account item from the service:" << why << kind << "(refused so far:" << m_versions.refused()
                       << ")";
}

// Decides whether one body replaces what is held. A versioned body must open for this kind and id
// and be no older than the applied version. From the service, a bare deletion or a body of the
// earlier format is at most set aside until the pull ends. A body that is turned down leaves the
// held item as it is.
void SyncAccount::takeItem(const QString &kind, const QString &id, const QJsonValue &body, Source source)
{
    // constFind does not create an empty entry for an unknown kind. The pointer goes into m_items,
    // so it must not be used after the insert at the end.
    const auto ofKind = m_items.constFind(kind);
    const Held *held = nullptr;
    if (ofKind != m_items.cend())
        if (auto found = ofKind->constFind(id); found != ofKind->cend())
            held = &*found;
    const auto applied = m_versions.applied(kind, id);
    // Whether this device holds a write the service should have instead.
    const auto keepOurs = [&] {
        // Held and applied must be the same version: if a newer write than the held one was
        // already applied, sending the held one would offer the service older text.
        if (held && !held->opened.earlierFormat && applied && held->opened.version == *applied)
            m_behind.insert({kind, id});
    };
    const std::pair<QString, QString> key{kind, id};
    if (!body.isString()) {
        // Until the account has moved to versioned bodies, a deletion of the earlier format (a
        // bare null) still removes an item of that format, as it did then (once the pull shows
        // the account has not moved).
        const bool earlierHeld = m_earlierPending.contains(key) || (held && held->opened.earlierFormat);
        // From the service, the deletion is noted as an empty optional for settleEarlier to act
        // on; from the local copy it takes effect at once.
        if (earlierHeld && !applied && !m_versions.moved()) {
            if (source == Source::service)
                m_earlierPending.insert(key, std::nullopt);
            else
                m_items[kind].remove(id);
            return;
        }
        // Deletions come as sealed tombstones; a bare null deletes nothing. (Items deleted before
        // tombstones existed come as null too: nothing is held of them, so nothing is refused.)
        if (held && held->opened.body) {
            refuse(kind, "a deletion that is not sealed", source);
            keepOurs();
        }
        return;
    }
    const QByteArray sealed = unb64(body);
    const auto opened = ItemSeal::open(m_accountKey, sealed, kind, id);
    if (!opened) {
        // Not sealed with the account key for this item (or cut short): never shown, never sent
        // on, and what this device holds of the item stays.
        refuse(kind, "a body that does not open", source);
        keepOurs();
        return;
    }
    // Noted before the version checks, so a write that loses below still shows that the account
    // has moved.
    if (!opened->earlierFormat)
        noteFormat(kind, *opened);
    if (opened->earlierFormat) {
        // Never over a write that carries a version; from the service only while the account has
        // not moved to versioned bodies, and this device's own copy only until it sealed its
        // earlier items again.
        if (applied || (source == Source::service ? m_versions.moved() : m_versions.migrated())) {
            if (!(held && held->opened.earlierFormat && held->opened.plain == opened->plain)) {
                refuse(kind, "a body of the earlier format", source);
                keepOurs();
            }
            return;
        }
        // Whether it has moved is known only once the pull has read every page.
        if (source == Source::service) {
            m_earlierPending.insert(key, Held{sealed, *opened});
            return;
        }
    } else if (applied) {
        // With counter 7 applied, a body at 5 is refused and counted, while one at 7 that still
        // compares lower is only logged. Both leave the held item in place.
        if (opened->version < *applied) {
            // With the same counter it is another device's edit made at the same time, which lost
            // to the one applied here; anything else is a write this device already went past.
            if (opened->version.clock == applied->clock)
                qCInfo(syncLog) << "kept the newer of two edits made at once of an account item:" << kind;
            else
                refuse(kind, "an older write", source);
            keepOurs();
            return;
        }
        // The same write again (read again, or under a new key) must be the same text.
        if (opened->version == *applied && held && !held->opened.earlierFormat && held->opened.plain != opened->plain) {
            refuse(kind, "another text under a version already applied", source);
            return;
        }
    }
    // Reached by a first or newer version, by the applied one again, and by an earlier-format body
    // from the local copy. Storing the same version again matters after a key change: the text is
    // equal, but the sealed bytes are under the new key. The item now agrees with what was read,
    // so its marks are cleared.
    m_items[kind].insert(id, {sealed, *opened});
    if (!opened->earlierFormat)
        m_versions.apply(kind, id, opened->version);
    m_earlierPending.remove(key);
    m_behind.remove(key);
    m_unconfirmed.remove(key);
}

void SyncAccount::noteFormat(const QString &kind, const ItemSeal::Opened &opened)
{
    if (m_versions.moved())
        return;
    // Sealed with the account key, so no service made it up: another device wrote versioned
    // bodies (this device's own do not count: it writes its statement before its first pull).
    bool moved = opened.version.device != m_signing.device;
    // The format record counts even when this device wrote it, unlike its other writes: a "format"
    // at or above ItemSeal::format says that the account has moved.
    if (kind == sealFormatKind() && opened.body)
        moved = moved
            || QJsonDocument::fromJson(*opened.body).object().value(QLatin1String("format")).toInt() >= ItemSeal::format;
    if (moved) {
        m_versions.setMoved();
        qCInfo(syncLog) << "the account's bodies carry versions: bodies of the earlier format are refused from now on";
    }
}

// If page 1 brought an earlier-format body and page 3 a versioned one from another device, the
// account counts as moved by now and the first body is refused. Without such a sign it is taken
// over here. An empty optional among the entries stands for a deletion.
void SyncAccount::settleEarlier()
{
    const auto pending = std::exchange(m_earlierPending, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto &[kind, id] = it.key();
        if (m_versions.applied(kind, id))
            continue; // a write with a version came for it meanwhile
        const auto ofKind = m_items.constFind(kind);
        const Held *held = nullptr;
        if (ofKind != m_items.cend())
            if (auto found = ofKind->constFind(id); found != ofKind->cend())
                held = &*found;
        if (m_versions.moved()) {
            // What this device holds of the item stays as it is.
            if (it.value() && !(held && held->opened.earlierFormat && held->opened.plain == it.value()->opened.plain))
                refuse(kind, "a body of the earlier format", Source::service);
            else if (!it.value() && held && held->opened.body)
                refuse(kind, "a deletion that is not sealed", Source::service);
            continue;
        }
        if (it.value())
            m_items[kind].insert(id, *it.value());
        else
            m_items[kind].remove(id);
        m_behind.remove(it.key());
        m_unconfirmed.remove(it.key());
    }
}

// Sends what the pull found the service should have, then this device's statement if needed, then
// moves earlier-format items to versioned bodies once. A failed request ends it by an exception,
// and what is unfinished is taken up at the next pull.
QCoro::Task<void> SyncAccount::catchUp()
{
    auto self = shared_from_this();
    const QList<std::pair<QString, QString>> behind = m_behind.values();
    for (const auto &[kind, id] : behind) {
        const QMap<QString, Held> &ofKind = m_items[kind];
        const auto found = ofKind.constFind(id);
        if (found == ofKind.cend() || found->opened.earlierFormat) {
            m_behind.remove({kind, id});
            continue;
        }
        // Copied before the wait, during which m_items may change and the iterator go stale. The
        // mark comes off after the send, so a failed one is tried again.
        const QByteArray sealed = found->sealed;
        co_await send(kind, id, sealed);
        m_behind.remove({kind, id});
    }
    co_await vouchForSelf();
    if (m_versions.migrated())
        co_return;
    // Listed first, because write puts the newly sealed item into m_items, which must not change
    // under these iterators.
    QList<std::pair<QString, QString>> earlier;
    for (auto kind = m_items.cbegin(); kind != m_items.cend(); ++kind)
        for (auto item = kind.value().cbegin(); item != kind.value().cend(); ++item)
            if (item.value().opened.earlierFormat)
                earlier.append({kind.key(), item.key()});
    // Each with the version below every write, never above one the account holds of the item.
    for (const auto &[kind, id] : earlier) {
        const std::optional<QByteArray> body = m_items[kind].value(id).opened.body;
        co_await write(kind, id, body, ItemVersion::resealed());
    }
    if (!earlier.isEmpty())
        qCInfo(syncLog) << "sealed" << earlier.size() << "account items of the earlier format again, with versions";
    // The account records it, for the devices that come after.
    const QString current = QStringLiteral("current");
    // The record follows the items: if sending one of them fails, no record is written to say it
    // was done. It gets an ordinary new version, unlike the items above.
    if (!m_items.value(sealFormatKind()).contains(current)) {
        const QByteArray record =
            QJsonDocument(QJsonObject{{QLatin1String("format"), ItemSeal::format}}).toJson(QJsonDocument::Compact);
        co_await write(sealFormatKind(), current, record);
    }
    // Set last; a failure above leaves it unset, and the next pull carries on with the items still
    // in the earlier format.
    m_versions.setMigrated();
    saveVersions();
}

QCoro::Task<void> SyncAccount::send(QString kind, QString id, QByteArray sealed)
{
    auto self = shared_from_this();
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("kind"), kind}, {QLatin1String("id"), id}, {QLatin1String("body"), b64(sealed)}};
    }();
    co_await call("POST", QLatin1String("/v1/items/put"), body);
}

// An edit of one item picks a version, seals, sends and then holds. Without a body it seals a
// tombstone. given replaces the next version when catchUp seals items of the earlier format again.
QCoro::Task<void> SyncAccount::write(QString kind, QString id, std::optional<QByteArray> body, std::optional<ItemVersion> given)
{
    auto self = shared_from_this();
    // The counter is kept before it is used, so no version is written twice, also across restarts
    // (each save keeps it a block ahead: a run of writes saves before one of them in a block).
    const ItemVersion version = given ? *given : m_versions.next(m_signing.device);
    if (!m_versions.counterKept())
        saveVersions();
    const QByteArray sealed = ItemSeal::seal(m_accountKey, kind, id, body, version);
    co_await send(kind, id, sealed);
    // Comes after the send, so an edit that failed to go out leaves the held item as it was.
    hold(kind, id, sealed);
    if (m_writesHeld > 0)
        m_versionsUnsaved = true;
    else
        saveVersions();
}

// Groups writes so that their versions are saved once at the end. Calls nest: after two begins and
// three writes, the first end goes from 2 to 1 and saves nothing, the second reaches 0 and saves
// once. The counter is still saved ahead inside write, because a version must not be used twice
// after a restart.
void SyncAccount::beginWrites()
{
    ++m_writesHeld;
}

void SyncAccount::endWrites()
{
    if (m_writesHeld > 0 && --m_writesHeld == 0 && std::exchange(m_versionsUnsaved, false))
        saveVersions();
}

// Takes up what write just sealed and sent, without the checks of takeItem. Opening the sealed
// bytes again gives the item the same form as one read from the service.
void SyncAccount::hold(const QString &kind, const QString &id, const QByteArray &sealed)
{
    const auto opened = ItemSeal::open(m_accountKey, sealed, kind, id);
    if (!opened)
        return;
    m_items[kind].insert(id, {sealed, *opened});
    if (!opened->earlierFormat)
        m_versions.apply(kind, id, opened->version);
    m_behind.remove({kind, id});
}

// The signing key from a device's own statement, or none. Statements are items sealed with the
// account key, so this key does not rest on the service's device list. A removed device's
// statement is a tombstone without a body and gives none.
std::optional<QByteArray> SyncAccount::vouchedKey(const QString &deviceId) const
{
    const auto ofKind = m_items.constFind(deviceStatementKind());
    if (ofKind == m_items.cend())
        return std::nullopt;
    const auto found = ofKind->constFind(deviceId);
    // A statement of the earlier format cannot be: statements came with versions.
    if (found == ofKind->cend() || !found->opened.body || found->opened.earlierFormat)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(*found->opened.body).object();
    const QByteArray key = unb64(o.value(QLatin1String("signing_key")));
    if (key.size() != 32)
        return std::nullopt;
    return key;
}

QCoro::Task<void> SyncAccount::vouchOnJoining()
{
    auto self = shared_from_this();
    // The device joined already: a statement that did not go out now goes at the next pull.
    try {
        co_await vouchForSelf();
    } catch (const CoreError &e) {
        qCWarning(syncLog) << "couldn't vouch for this device yet:" << e.text();
    }
}

// Writes this device's statement when none is held, or when its signing key or push key is out of
// date. A change of name alone does not cause a new one.
QCoro::Task<void> SyncAccount::vouchForSelf()
{
    auto self = shared_from_this();
    const QString kind = deviceStatementKind();
    if (vouchedKey(m_signing.device) == m_local.signingPublicKey) {
        const auto body = m_items[kind].value(m_signing.device).opened.body;
        const QJsonObject o = QJsonDocument::fromJson(body.value_or(QByteArray())).object();
        // While no push key is known, a statement with the right signing key is left alone, so a
        // push_key it already has is not dropped.
        if (m_pushKey.isEmpty() || unb64(o.value(QLatin1String("push_key"))) == m_pushKey)
            co_return;
    }
    co_await write(kind, m_signing.device, statementBody(m_local.signingPublicKey, m_pushKey, m_local.deviceName));
    qCInfo(syncLog) << "vouched for this device in the account";
}

void SyncAccount::loadVersions()
{
    m_versions.load(m_local.dataDir.isEmpty() ? QString() : QDir(m_local.dataDir).filePath(QLatin1String("item-versions.json")),
                    m_accountId);
}

void SyncAccount::saveVersions() const
{
    if (!m_versions.save())
        qCWarning(syncLog) << "couldn't keep the versions of the account's items";
}

// The shape is checked before the first item is taken, so an unreadable answer changes nothing.
// The cursor moves last: if something throws on the way, the page is read again, and takeItem
// accepts the same version twice.
void SyncAccount::applyPage(const QJsonObject &page)
{
    if (!page.value(QLatin1String("items")).isArray() || !page.value(QLatin1String("devices")).isArray())
        throw unreadable();
    for (const QJsonValue &v : page.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString kind = item.value(QLatin1String("kind")).toString();
        const QString id = item.value(QLatin1String("id")).toString();
        if (kind.isEmpty() || id.isEmpty())
            continue;
        takeItem(kind, id, item.value(QLatin1String("body")), Source::service);
    }
    // Read after the items, because a page may bring a new device together with its statement, and
    // vouchedKey looks for that statement among the items held.
    m_devices.read(page, [this](const QString &deviceId) { return vouchedKey(deviceId); });
    m_cursor = std::max(m_cursor, page.value(QLatin1String("cursor")).toInteger());
}

QString SyncAccount::copyPath() const
{
    return m_local.dataDir.isEmpty() ? QString() : QDir(m_local.dataDir).filePath(QLatin1String("items.json"));
}

void SyncAccount::saveCopy() const
{
    // The local copy keeps the bodies as the service holds them, sealed: the account key stays
    // in the keyring.
    const QString path = copyPath();
    if (path.isEmpty())
        return;
    QJsonArray items;
    for (auto kind = m_items.cbegin(); kind != m_items.cend(); ++kind)
        for (auto item = kind.value().cbegin(); item != kind.value().cend(); ++item)
            items.append(QJsonObject{{QLatin1String("kind"), kind.key()},
                                     {QLatin1String("id"), item.key()},
                                     {QLatin1String("body"), b64(item.value().sealed)}});
    const QJsonObject copy{{QLatin1String("format"), ItemSeal::format},
                           {QLatin1String("account"), m_accountId},
                           {QLatin1String("epoch"), m_signing.epoch},
                           {QLatin1String("cursor"), m_cursor},
                           {QLatin1String("items"), items}};
    // QSaveFile writes to a temporary file and replaces the old copy in commit, so a crash midway
    // leaves the old copy whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(copy).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        qCWarning(syncLog) << "couldn't keep the account's local copy; the next start pulls it whole";
    saveVersions();
}

void SyncAccount::loadCopy()
{
    QFile file(copyPath());
    if (copyPath().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject copy = QJsonDocument::fromJson(file.readAll()).object();
    // A copy of another account or key is of no use: the first pull reads everything.
    if (copy.value(QLatin1String("account")).toString() != m_accountId
        || copy.value(QLatin1String("epoch")).toInteger() != m_signing.epoch)
        return;
    // Its items pass the same checks as the service's (a copy of the earlier format holds
    // bodies without versions, read once and sealed again at the next pull).
    for (const QJsonValue &v : copy.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString kind = item.value(QLatin1String("kind")).toString();
        const QString id = item.value(QLatin1String("id")).toString();
        if (!kind.isEmpty() && !id.isEmpty())
            takeItem(kind, id, item.value(QLatin1String("body")), Source::copy);
    }
    // Reached only when the copy fits the account and epoch. Taking the cursor of a copy that was
    // turned away would make the next pull skip items this device does not hold.
    m_cursor = std::max(m_cursor, copy.value(QLatin1String("cursor")).toInteger());
}

QList<SyncItem> SyncAccount::items(const QString &kind) const
{
    QList<SyncItem> out;
    const auto found = m_items.constFind(kind);
    if (found == m_items.cend())
        return out;
    for (auto it = found->cbegin(); it != found->cend(); ++it)
        if (it.value().opened.body)
            out.append({it.key(), *it.value().opened.body});
    return out;
}

QCoro::Task<void> SyncAccount::putItem(QString kind, QString id, QByteArray bodyJson)
{
    auto self = shared_from_this();
    co_await write(kind, id, bodyJson);
}

// A deletion is a write without a body: the tombstone gets a version like an edit and stays held,
// so an older body of the item is refused afterwards.
QCoro::Task<void> SyncAccount::deleteItem(QString kind, QString id)
{
    auto self = shared_from_this();
    co_await write(kind, id, std::nullopt);
}

QCoro::Task<QList<std::pair<QString, std::optional<qint64>>>> SyncAccount::lastSeen()
{
    auto self = shared_from_this();
    const QJsonObject list = co_await call("GET", QLatin1String("/v1/devices"));
    QList<std::pair<QString, std::optional<qint64>>> out;
    for (const QJsonValue &v : list.value(QLatin1String("devices")).toArray()) {
        const qint64 seen = v.toObject().value(QLatin1String("lastSeen")).toInteger();
        out.append({v.toObject().value(QLatin1String("id")).toString(), seen > 0 ? std::optional<qint64>(seen) : std::nullopt});
    }
    co_return out;
}

QCoro::Task<bool> SyncAccount::emailConfirmed()
{
    auto self = shared_from_this();
    const QJsonObject info = co_await call("GET", QLatin1String("/v1/account"));
    co_return info.value(QLatin1String("emailConfirmed")).toBool();
}

QCoro::Task<bool> SyncAccount::resendConfirmation()
{
    auto self = shared_from_this();
    const QJsonObject answer = co_await call("POST", QLatin1String("/v1/account/confirmation"), QJsonObject());
    co_return answer.value(QLatin1String("confirmed")).toBool();
}

// Reports whether something changed since the cursor, without pulling it. The request may take 30
// seconds longer than the wait asked for, so a quiet wait can end with an answer and not a
// timeout: 600 is cut to 300 with a limit of 330, and -5 becomes 0 with a limit of 30.
QCoro::Task<bool> SyncAccount::waitForChanges(int longestSeconds)
{
    auto self = shared_from_this();
    const int seconds = std::clamp(longestSeconds, 0, 300);
    const QJsonObject answer = co_await m_wire.call(
        "GET", QString(QLatin1String("/v1/wait?since=%1&timeout=%2")).arg(m_cursor).arg(seconds), std::nullopt, m_signing,
        std::chrono::seconds(seconds + 30));
    co_return answer.value(QLatin1String("changed")).toBool();
}

// Tests the master password by opening the wrapped key the service stores, and sets no member
// itself. The authentication key derived on the way goes into requests that need the password,
// such as removing a device.
QCoro::Task<SyncAccount::AccountKeys> SyncAccount::openWithPassword(QString password)
{
    auto self = shared_from_this();
    const QJsonObject info = co_await call("GET", QLatin1String("/v1/account"));
    AccountKeys keys;
    const QByteArray salt = unb64(info.value(QLatin1String("salt")));
    const qint64 ops = info.value(QLatin1String("opsLimit")).toInteger();
    const qint64 mem = info.value(QLatin1String("memLimit")).toInteger();
    keys.password = co_await deriveKeys(password, salt, ops, mem);
    const auto accountKey = SyncCrypto::open(keys.password.wrapKey, unb64(info.value(QLatin1String("wrappedKey"))),
                                             accountKeyContext);
    if (!accountKey)
        throw CoreError::authenticationFailed();
    keys.accountKey = *accountKey;
    keys.epoch = info.value(QLatin1String("epoch")).toInteger();
    keys.recoveryPublic = unb64(info.value(QLatin1String("recoveryPublic")));
    keys.hasRecoveryCode = info.value(QLatin1String("hasRecoveryCode")).toBool();
    co_return keys;
}

// Takes over the account's current key and epoch, which differ from the held ones after another
// device has removed one. Both are set before the pull, because requests are signed with the epoch
// and bodies open with the key.
QCoro::Task<void> SyncAccount::unlock(QString masterPassword)
{
    auto self = shared_from_this();
    const AccountKeys keys = co_await openWithPassword(masterPassword);
    m_accountKey = keys.accountKey;
    m_signing.epoch = keys.epoch;
    // What was read under the old key is read again under the new one.
    m_cursor = 0;
    co_await pullInto(0, true);
    co_await catchUp();
    saveCopy();
}

QCoro::Task<void> SyncAccount::removeDevice(QString deviceId, QString masterPassword)
{
    auto self = shared_from_this();
    // Attempts 0, 1 and 2 may be repeated, so the removal is requested at most four times. Only a
    // failure whose text contains "changed meanwhile" leads to a repeat, so that wording matters.
    // Each round starts over with the current keys, a full read and a new random key.
    for (int attempt = 0;; ++attempt) {
        const AccountKeys keys = co_await openWithPassword(masterPassword);
        m_accountKey = keys.accountKey;
        m_signing.epoch = keys.epoch;
        m_cursor = 0;
        co_await pullInto(0, true);
        // Every item, sealed again with a new key the removed device never sees.
        const QByteArray newKey = SyncCrypto::randomBytes(SyncCrypto::keySize);
        // The removed device's statement goes with it: a tombstone under the new key.
        const ItemVersion statementGone = m_versions.next(m_signing.device);
        if (!m_versions.counterKept())
            saveVersions();
        const QJsonObject body = removalBody(deviceId, keys, newKey, statementGone);
        try {
            const QJsonObject done = co_await call("POST", QLatin1String("/v1/devices/remove"), body);
            // Switched after the service has accepted: on an error this device goes on with the
            // key the account had.
            m_accountKey = newKey;
            m_signing.epoch = done.value(QLatin1String("epoch")).toInteger();
            break;
        } catch (const CoreError &e) {
            // Another device changed the account meanwhile: seal what it holds now.
            if (attempt >= 3 || e.kind() != CoreError::Kind::failed || !e.text().contains(QLatin1String("changed meanwhile")))
                throw;
        }
    }
    // The held bytes are still sealed with the old key. Reading again brings the same versions
    // with the same text, which takeItem accepts, now under the new key.
    m_cursor = 0;
    co_await pullInto(0, true);
    co_await catchUp();
    saveCopy();
}

// Builds the whole change as one body and alters nothing held. removeDevice calls it outside its
// try block, so an exception from here ends the removal before its request is made.
QJsonObject SyncAccount::removalBody(const QString &deviceId, const AccountKeys &keys, const QByteArray &newKey,
                                     const ItemVersion &statementGone) const
{
    QJsonArray items;
    for (auto kind = m_items.cbegin(); kind != m_items.cend(); ++kind)
        for (auto item = kind.value().cbegin(); item != kind.value().cend(); ++item) {
            // Other items are sealed again from their opened form, version included, so devices
            // see the same write under a new key. The removed device's statement gets a new
            // version instead, because its tombstone has to win over the statement.
            const bool statement = kind.key() == deviceStatementKind() && item.key() == deviceId;
            const QByteArray sealed = statement ? ItemSeal::seal(newKey, kind.key(), item.key(), std::nullopt, statementGone)
                                                : ItemSeal::sealAgain(newKey, kind.key(), item.key(), item.value().opened);
            items.append(QJsonObject{
                {QLatin1String("kind"), kind.key()}, {QLatin1String("id"), item.key()}, {QLatin1String("body"), b64(sealed)}});
        }
    // The new key is wrapped with the wrapping key the password already gives, so password and
    // salt stay as they are. The cursor tells the service which state the items were read at.
    QJsonObject body{{QLatin1String("device"), deviceId},
                     {QLatin1String("authKey"), b64(keys.password.authKey)},
                     {QLatin1String("cursor"), m_cursor},
                     {QLatin1String("wrappedKey"), b64(SyncCrypto::seal(keys.password.wrapKey, newKey, accountKeyContext))},
                     {QLatin1String("items"), items}};
    if (keys.hasRecoveryCode && keys.recoveryPublic.size() == 32) {
        // The new key goes to the recovery code the devices made. A code from before its key was
        // kept among the items is taken as the service names it (and logged).
        const auto made = m_items.value(recoveryKeyKind()).value(QStringLiteral("current")).opened.body;
        if (made) {
            // A recorded key that differs stops the removal: sealing to the one the service names
            // would give the new account key to whoever holds its secret half.
            const QByteArray kept = unb64(QJsonDocument::fromJson(*made).object().value(QLatin1String("public_key")));
            if (kept != keys.recoveryPublic)
                throw CoreError::failed(
                    accountText("The account service named a recovery code your devices did not make. Nothing was removed."));
        } else {
            qCWarning(syncLog) << "sealing the new account key to a recovery code no device of the account recorded";
        }
        body.insert(QLatin1String("recoverySealed"), b64(SyncCrypto::sealTo(keys.recoveryPublic, newKey)));
    }
    return body;
}

// Local files go after the service has answered without an error, so a wrong password or a failed
// request leaves them in place.
QCoro::Task<void> SyncAccount::deleteAccount(QString masterPassword)
{
    auto self = shared_from_this();
    const AccountKeys keys = co_await openWithPassword(masterPassword);
    const QJsonObject body = [&] { return QJsonObject{{QLatin1String("authKey"), b64(keys.password.authKey)}}; }();
    co_await call("POST", QLatin1String("/v1/account/delete"), body);
    QFile::remove(copyPath());
    if (!m_local.dataDir.isEmpty())
        QFile::remove(QDir(m_local.dataDir).filePath(QLatin1String("item-versions.json")));
}

// The service gets what is derived from the code: an authentication key, a public key, and the
// account key sealed to it. The code itself is in no request and is not kept here, so the caller
// has to show the returned text.
QCoro::Task<QString> SyncAccount::makeRecoveryCode(QString masterPassword)
{
    auto self = shared_from_this();
    const AccountKeys keys = co_await openWithPassword(masterPassword);
    const QString code = SyncCrypto::newRecoveryCode();
    const auto recovery = SyncCrypto::recoveryKeys(*SyncCrypto::recoveryCodeBytes(code));
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("authKey"), b64(keys.password.authKey)},
                           {QLatin1String("recoveryAuth"), b64(recovery.authKey)},
                           {QLatin1String("recoveryPublic"), b64(recovery.box.publicKey)},
                           {QLatin1String("recoverySealed"), b64(SyncCrypto::sealTo(recovery.box.publicKey, keys.accountKey))}};
    }();
    co_await call("POST", QLatin1String("/v1/recovery-code"), body);
    // The code's public key as the devices made it: a new account key is sealed only to this one,
    // never to one the service names.
    const QByteArray record =
        QJsonDocument(QJsonObject{{QLatin1String("public_key"), b64(recovery.box.publicKey)}}).toJson(QJsonDocument::Compact);
    // removalBody looks for this record under the same kind, id and field name, so they have to
    // change together.
    co_await write(recoveryKeyKind(), QStringLiteral("current"), record);
    co_return code;
}

// Only the wrapping changes: the same account key is sealed under a key from the new password and
// a new salt. Items sealed with it, and a recovery code it was sealed to, need no change here.
QCoro::Task<void> SyncAccount::changePassword(QString currentPassword, QString newPassword)
{
    auto self = shared_from_this();
    const AccountKeys keys = co_await openWithPassword(currentPassword);
    const QByteArray salt = SyncCrypto::randomBytes(SyncCrypto::saltSize);
    const auto next = co_await deriveKeys(newPassword, salt, SyncCrypto::opsLimit, SyncCrypto::memLimit);
    const QJsonObject body = [&] {
        return QJsonObject{
            {QLatin1String("authKey"), b64(keys.password.authKey)},
            {QLatin1String("salt"), b64(salt)},
            {QLatin1String("opsLimit"), SyncCrypto::opsLimit},
            {QLatin1String("memLimit"), SyncCrypto::memLimit},
            {QLatin1String("newAuthKey"), b64(next.authKey)},
            {QLatin1String("wrappedKey"), b64(SyncCrypto::seal(next.wrapKey, keys.accountKey, accountKeyContext))}};
    }();
    co_await call("POST", QLatin1String("/v1/password"), body);
}

// The local copy goes once the service has answered. The versions file stays, unlike when the
// account is deleted, so a later sign-in to this account can still refuse writes older than those
// applied here.
QCoro::Task<void> SyncAccount::signOut()
{
    auto self = shared_from_this();
    co_await call("POST", QLatin1String("/v1/signout"), QJsonObject());
    QFile::remove(copyPath());
}

QCoro::Task<void> SyncAccount::setPushTarget(QString gateway, QString targetId, QByteArray secret, QByteArray publicKey)
{
    auto self = shared_from_this();
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("gateway"), gateway},
                           {QLatin1String("target"), targetId},
                           {QLatin1String("secret"), b64(secret)},
                           {QLatin1String("publicKey"), b64(publicKey)}};
    }();
    co_await call("POST", QLatin1String("/v1/push-target"), body);
    // Set after the service took the target and before vouchForSelf, which compares it with the
    // statement and writes a new one when the key differs.
    m_pushKey = publicKey;
    co_await vouchForSelf();
}

// This and the key request methods below hand the work to m_devices. They hold self for the wait,
// because m_devices is part of the account and must not go away under its own coroutine.
QCoro::Task<QString> SyncAccount::requestKey(QString keyFingerprint)
{
    auto self = shared_from_this();
    co_return co_await m_devices.requestKey(std::move(keyFingerprint));
}

QCoro::Task<int> SyncAccount::announceKeyRequest(QString requestId, QStringList deviceIds)
{
    auto self = shared_from_this();
    co_return co_await m_devices.announceKeyRequest(std::move(requestId), std::move(deviceIds));
}

QCoro::Task<void> SyncAccount::declineKeyRequest(QString requestId)
{
    auto self = shared_from_this();
    co_await m_devices.declineKeyRequest(std::move(requestId));
}

QCoro::Task<void> SyncAccount::sendKey(QString requestId, QString privateKeyText)
{
    auto self = shared_from_this();
    co_await m_devices.sendKey(std::move(requestId), std::move(privateKeyText));
}

QCoro::Task<std::optional<QString>> SyncAccount::receivedKey(QString requestId)
{
    auto self = shared_from_this();
    co_return co_await m_devices.receivedKey(std::move(requestId));
}

QCoro::Task<void> SyncAccount::cancelKeyRequest(QString requestId)
{
    auto self = shared_from_this();
    co_await m_devices.cancelKeyRequest(std::move(requestId));
}

// Makes no request, so a code can be judged before it is approved. Returns the sentence to show,
// or none when the text parses and names this account's service.
std::optional<QString> SyncAccount::checkPairing(const QString &pairingText) const
{
    const auto link = PairingLink::parse(pairingText);
    if (!link)
        return accountText("This is not a Vantle pairing code.");
    if (!link->service.sameService(m_wire.address()))
        return accountText("This pairing code is for another account service.");
    return std::nullopt;
}

QCoro::Task<void> SyncAccount::approvePairing(QString pairingText)
{
    auto self = shared_from_this();
    if (auto problem = checkPairing(pairingText))
        throw CoreError::failed(*problem);
    const PairingLink link = *PairingLink::parse(pairingText);
    const QJsonObject offerBody = [&] { return QJsonObject{{QLatin1String("offer"), link.offer}}; }();
    const QJsonObject shown = co_await call("POST", QLatin1String("/v1/pairing/show"), offerBody);
    // The service must hold the very keys the person's link shows (whose check code they compared).
    if (unb64(shown.value(QLatin1String("boxKey"))) != link.boxKey
        || unb64(shown.value(QLatin1String("deviceKey"))) != link.deviceKey)
        throw CoreError::failed(accountText("The account service holds another device for this pairing code."));
    const QJsonObject payload = [&] {
        QJsonObject o{{QLatin1String("v"), 1},
                      {QLatin1String("email"), m_email},
                      {QLatin1String("account"), m_accountId},
                      {QLatin1String("key"), b64(m_accountKey)},
                      {QLatin1String("epoch"), m_signing.epoch}};
        // The new device takes no body of the earlier format from its first pull on.
        if (m_versions.moved())
            o.insert(QLatin1String("itemFormat"), ItemSeal::format);
        return o;
    }();
    // Sealed to the offer's one-time key, whose secret half stays in the PairingOffer on the new
    // device, so the service passes the account key on without being able to read it.
    const QByteArray sealed = SyncCrypto::sealTo(link.boxKey, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("offer"), link.offer}, {QLatin1String("sealed"), b64(sealed)}};
    }();
    co_await call("POST", QLatin1String("/v1/pairing/approve"), body);
}
