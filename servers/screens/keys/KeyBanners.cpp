/*
 * Keeps two kinds of banner in step with the sync service and the key library. KeyRequestBanners
 * matches its list to the pending requests at each keyRequestsChanged, and a request's send and
 * decline share one coroutine. NewDeviceKeyBanner stores no server list: it works it out at each
 * read, so the signals of its sources are simply passed on as changed. Network steps can outlast a
 * banner, so they hold a QPointer to it and test that after the co_await before touching members.
 */
#include "servers/screens/keys/KeyBanners.h"

#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/LocaleText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/sync/SyncDevice.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"

#include <QVariantMap>

#include <algorithm>

namespace {
// Stands in for the account's devices when there is no sync service.
const QList<SyncDevice> noBannerDevices;
} // namespace

KeyRequestBanner::KeyRequestBanner(SyncService *sync, SshKeyLibrary *library, KeyRequest request, QObject *parent)
    : QObject(parent), m_sync(sync), m_library(library), m_request(std::move(request))
{
    // text() looks the key's name up at each read, so a rename in the library has to reach the
    // view through changed.
    if (library)
        connect(library, &SshKeyLibrary::keysChanged, this, &KeyRequestBanner::changed);
}

QString KeyRequestBanner::keyName() const
{
    const auto key = m_library ? m_library->key(m_request.keyFingerprint) : std::nullopt;
    return key ? key->name : tr("a key");
}

QString KeyRequestBanner::text() const
{
    return m_request.deviceName + tr(" asks for your key ") + keyName();
}

QCoro::Task<void> KeyRequestBanner::run(bool sending)
{
    // One step at a time: a second press while a send or decline is under way does nothing, so
    // this banner can't send and decline the same request at once.
    if (m_working || !m_sync)
        co_return;
    // Local copies for the time after the co_await. The request may leave the pending list
    // meanwhile, and follow() then deletes this banner, so no member may be read before self is
    // tested.
    QPointer<KeyRequestBanner> self(this);
    QPointer<SyncService> sync = m_sync;
    const KeyRequest request = m_request;
    m_working = true;
    Q_EMIT changed();
    QString problem;
    try {
        if (sending)
            co_await sync->sendKey(request);
        else
            co_await sync->declineKeyRequest(request);
    } catch (const std::exception &error) {
        problem = describeConnectionError(error);
    }
    if (!self)
        co_return;
    // After a success problem is empty, which clears the message of an earlier failed attempt.
    // After a failure the banner can be used again, as m_working is reset either way.
    m_problem = problem;
    m_working = false;
    Q_EMIT changed();
}

QCoro::Task<void> KeyRequestBanner::declineNow()
{
    co_await run(false);
}

QCoro::Task<void> KeyRequestBanner::sendNow()
{
    co_await run(true);
}

void KeyRequestBanner::decline()
{
    QPointer<KeyRequestBanner> self(this);
    startTask("declining a key request", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->declineNow();
    });
}

void KeyRequestBanner::send()
{
    QPointer<KeyRequestBanner> self(this);
    startTask("sending a key to another device", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->sendNow();
    });
}

KeyRequestBanners::KeyRequestBanners(SyncService *sync, SshKeyLibrary *library, QObject *parent)
    : QObject(parent), m_sync(sync), m_library(library)
{
    if (sync)
        connect(sync, &SyncService::keyRequestsChanged, this, &KeyRequestBanners::follow);
    // Requests that were already pending before the connection was made get their banners here,
    // without waiting for a signal.
    follow();
}

void KeyRequestBanners::follow()
{
    // A request keeps its banner, and so its state, while it stays pending.
    QList<KeyRequestBanner *> next;
    const QList<KeyRequest> requests = m_sync ? m_sync->keyRequests() : QList<KeyRequest>();
    for (const KeyRequest &request : requests) {
        // Banners that still have a request move from m_banners to next, so whatever is left in
        // m_banners after the loop has lost its request. With banners A and B and requests B and
        // C, B moves over, C is created and A is left to be deleted. The new list takes the order
        // of the requests.
        const auto kept = std::find_if(m_banners.begin(), m_banners.end(),
                                       [&](KeyRequestBanner *b) { return b->requestID() == request.id; });
        if (kept != m_banners.end()) {
            next.append(*kept);
            m_banners.erase(kept);
        } else {
            next.append(new KeyRequestBanner(m_sync, m_library, request, this));
        }
    }
    // Deleted later, not at once: the view may still use these objects until changed, emitted
    // below, has given it the new list.
    for (KeyRequestBanner *gone : std::as_const(m_banners))
        gone->deleteLater();
    m_banners = next;
    Q_EMIT changed();
}

QList<QObject *> KeyRequestBanners::bannerObjects() const
{
    // A QList of a derived pointer type does not convert to QList<QObject *>, which the property
    // needs, so the pointers are copied one by one.
    QList<QObject *> out;
    for (KeyRequestBanner *banner : m_banners)
        out.append(banner);
    return out;
}

NewDeviceKeyBanner::NewDeviceKeyBanner(SshKeyLibrary *library, SyncService *sync, ServerStore *store, ServerPasswords *passwords,
                                       std::function<QCoro::Task<void>(QUuid)> addDeviceKey, std::function<QString()> deviceLine,
                                       QObject *parent)
    : QObject(parent),
      m_library(library),
      m_sync(sync),
      m_store(store),
      m_passwords(passwords),
      m_addDeviceKey(std::move(addDeviceKey)),
      m_deviceLine(std::move(deviceLine))
{
    if (library)
        for (const auto signal : {&SshKeyLibrary::keysChanged, &SshKeyLibrary::accessChanged, &SshKeyLibrary::heldChanged,
                                  &SshKeyLibrary::dismissedDeviceKeysChanged, &SshKeyLibrary::formerDeviceKeysChanged})
            connect(library, signal, this, &NewDeviceKeyBanner::changed);
    if (sync)
        connect(sync, &SyncService::devicesChanged, this, &NewDeviceKeyBanner::changed);
    if (store)
        connect(store, &ServerStore::serversChanged, this, &NewDeviceKeyBanner::changed);
    if (passwords)
        connect(passwords, &ServerPasswords::savedChanged, this, &NewDeviceKeyBanner::changed);
}

QList<ManagedKey> NewDeviceKeyBanner::replaced() const
{
    if (!m_library)
        return {};
    return m_library->replacedKeys(m_sync ? m_sync->devices() : noBannerDevices, m_sync ? m_sync->devicesSeen() : std::nullopt,
                                   Clock::current().now());
}

QList<Server> NewDeviceKeyBanner::servers() const
{
    if (!m_library || !m_store)
        return {};
    QList<Server> out;
    // An id the library knows but the store no longer has is left out.
    for (const QUuid &id : m_library->serversNeedingDeviceKey(replaced()))
        if (const auto server = m_store->server(id))
            out.append(*server);
    // Servers with equal names keep the order in which the library gave them, so rows don't swap
    // between reads.
    std::stable_sort(out.begin(), out.end(),
                     [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    return out;
}

QVariantList NewDeviceKeyBanner::serverRows() const
{
    QVariantList out;
    // canAdd asks for a saved password because the key is added over a login that uses it. problem
    // is an empty string for a server without a failed attempt, as QHash::value gives a default
    // for a missing key.
    for (const auto &server : servers())
        out.append(QVariantMap{
            {QStringLiteral("id"), uuidText(server.id)},
            {QStringLiteral("name"), server.name},
            {QStringLiteral("canAdd"), m_passwords && m_passwords->saved().contains(server.id)},
            {QStringLiteral("problem"), m_problems.value(server.id)},
        });
    return out;
}

QString NewDeviceKeyBanner::deviceLine() const
{
    // Calling an empty std::function would throw, so a banner made without one gives an empty
    // line.
    if (!m_deviceLine)
        return {};
    try {
        return m_deviceLine();
    } catch (const std::exception &error) {
        // The copy buttons are left out.
        qCInfo(lcServers, "this device's key line: %s", qUtf8Printable(errorText(error)));
        return {};
    }
}

void NewDeviceKeyBanner::dismiss()
{
    if (m_library)
        m_library->dismissFormerDeviceKeys(replaced());
}

QCoro::Task<void> NewDeviceKeyBanner::addKeyNow(QUuid serverID)
{
    const auto server = m_store ? m_store->server(serverID) : std::nullopt;
    // m_working covers the whole banner, not one row: while one server's key is being added, a
    // call for another server returns without doing anything.
    if (m_working || !server || !m_addDeviceKey)
        co_return;
    QPointer<NewDeviceKeyBanner> self(this);
    // The callable is copied into this frame because the member goes away with the banner. A
    // coroutine lambda reads its captures through its function object, which therefore has to live
    // until the co_await is over.
    const auto add = m_addDeviceKey;
    m_working = serverID;
    Q_EMIT changed();
    std::optional<QString> problem;
    try {
        co_await add(serverID);
    } catch (const std::exception &error) {
        problem = describeConnectionError(error, server->name);
    }
    if (!self)
        co_return;
    // Each server keeps its last failure until an attempt on that same server succeeds, so one
    // row's message survives work on another.
    if (problem)
        m_problems.insert(serverID, *problem);
    else
        m_problems.remove(serverID);
    m_working.reset();
    Q_EMIT changed();
}

void NewDeviceKeyBanner::addKey(const QString &serverID)
{
    QPointer<NewDeviceKeyBanner> self(this);
    // Text that is not a UUID gives a null id, which addKeyNow looks up like any other; it ends
    // quietly when the store has no such server.
    const QUuid id = QUuid::fromString(serverID);
    startTask("adding this device's new key to a server", [self, id](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->addKeyNow(id);
    });
}
