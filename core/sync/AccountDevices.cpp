/*
 * Turns a pulled page into the devices and key requests this device acts on, and carries an SSH
 * key between two devices through the service. read() fills the key table that
 * announceKeyRequest() and sendKey() look into, so before the first page there is no device to
 * announce to and no request to answer. The asking side calls requestKey(), passes the id it gets
 * to announceKeyRequest() and polls receivedKey(); the other side finds the request in its list
 * and calls sendKey() or declineKeyRequest(). Failures reach the caller as exceptions.
 */
#include "core/sync/AccountDevices.h"

#include "core/Errors.h"
#include "core/sync/SyncCrypto.h"
#include "core/sync/SyncKey.h"
#include "core/sync/SyncWire.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(devicesLog, "sync")

// Request bodies are built inside lambdas: GCC 12 destroys the temporaries of a braced list in a
// coroutine twice.

QString devicesText(const char *text)
{
    // The context has to be the one the translation catalog files these strings under; with
    // another one Qt finds no translation and returns the source text.
    return QCoreApplication::translate("SyncAccount", text);
}

QString base64Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Strict Base64 from the service; empty when it is not.
QByteArray strictBase64(const QJsonValue &value)
{
    // A missing or non-string value reads as an empty string, so it ends in the same empty array
    // as malformed Base64; callers cannot tell the two apart.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

// Both arguments are kept as references and must outlive this object.
AccountDevices::AccountDevices(SyncWire &wire, const SyncSigning &signing) : m_wire(wire), m_signing(signing) {}

// The parameters are taken by value so that the coroutine's frame holds them while the call is
// suspended; references to a caller's temporaries could dangle by then.
QCoro::Task<QJsonObject> AccountDevices::call(QByteArray method, QString target, std::optional<QJsonObject> body)
{
    co_return co_await m_wire.call(method, target, body, m_signing);
}

void AccountDevices::read(const QJsonObject &page, const std::function<std::optional<QByteArray>(const QString &)> &vouchedKey)
{
    QList<SyncDevice> devices;
    // Emptied first, so that a device missing from this page also loses its key, and with it the
    // standing to ask for one.
    m_deviceKeys.clear();
    for (const QJsonValue &v : page.value(QLatin1String("devices")).toArray()) {
        const QJsonObject d = v.toObject();
        SyncDevice device;
        device.id = d.value(QLatin1String("id")).toString();
        device.name = d.value(QLatin1String("name")).toString();
        device.platform = d.value(QLatin1String("platform")).toString();
        device.isThisDevice = device.id == m_signing.device;
        device.added = d.value(QLatin1String("added")).toInteger();
        // A missing time reads as 0 and leaves `lastSeen` untouched, so it is not taken for a
        // moment in 1970.
        if (const qint64 seen = d.value(QLatin1String("lastSeen")).toInteger(); seen > 0)
            device.lastSeen = seen;
        const QByteArray listedKey = strictBase64(d.value(QLatin1String("publicKey")));
        // The service's word makes no device: only a statement sealed with the account key does,
        // and only for the key it names.
        if (!device.isThisDevice) {
            const auto vouched = vouchedKey(device.id);
            if (!vouched || *vouched != listedKey) {
                if (!m_leftOut.contains(device.id)) {
                    // Bounds the memory spent on unknown ids: at 1024 the set starts over, at the
                    // price that an id logged before may be logged once more.
                    if (m_leftOut.size() >= 1024)
                        m_leftOut.clear();
                    m_leftOut.insert(device.id);
                    qCWarning(devicesLog) << "left out a device the account lists but no device of it vouched for";
                }
                continue;
            }
        }
        m_deviceKeys.insert(device.id, listedKey);
        devices.append(device);
    }
    // Replaced, not merged: a page without a "devices" array leaves no devices, and then no key
    // request passes the check below either. The devices have to be read first because that check
    // needs their keys.
    m_devices = devices;
    QList<KeyRequest> requests;
    for (const QJsonValue &v : page.value(QLatin1String("keyRequests")).toArray()) {
        const QJsonObject r = v.toObject();
        KeyRequest request{r.value(QLatin1String("id")).toString(), r.value(QLatin1String("fingerprint")).toString(),
                           r.value(QLatin1String("deviceName")).toString(), r.value(QLatin1String("device")).toString()};
        // Only a current, vouched-for device of the account may ask, and only in its own name.
        const QByteArray text = QByteArray("vantle-key-request\n") + request.id.toUtf8() + '\n' + request.keyFingerprint.toUtf8();
        // The signature covers the id and the fingerprint, so a request altered in either is
        // skipped. Membership is tested first because value() would give an empty key for an
        // unknown device.
        if (!m_deviceKeys.contains(request.deviceID)
            || !SyncCrypto::signatureValid(m_deviceKeys.value(request.deviceID), text,
                                           strictBase64(r.value(QLatin1String("signature"))))) {
            qCWarning(devicesLog) << "skipped a key request that is not signed by a device of the account";
            continue;
        }
        requests.append(request);
    }
    m_keyRequests = requests;
}

QCoro::Task<QString> AccountDevices::requestKey(QString keyFingerprint)
{
    // Hex digits hold no newline that could blur the lines of the signed text, and need no
    // escaping in the query receivedKey() builds from the id.
    const QString id = QString::fromLatin1(SyncCrypto::randomBytes(16).toHex());
    // Must stay byte for byte the text read() puts together on the other devices, or they skip the
    // request.
    const QByteArray text = QByteArray("vantle-key-request\n") + id.toUtf8() + '\n' + keyFingerprint.toUtf8();
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("id"), id},
                           {QLatin1String("fingerprint"), keyFingerprint},
                           {QLatin1String("signature"), base64Text(m_signing.signer->sign(text))}};
    }();
    // When this throws, the caller gets no id and so has nothing to announce or poll for.
    co_await call("POST", QLatin1String("/v1/key-requests"), body);
    co_return id;
}

QCoro::Task<int> AccountDevices::announceKeyRequest(QString requestId, QStringList deviceIds)
{
    // Only devices vouched for hear of it.
    deviceIds.removeIf([&](const QString &id) { return !m_deviceKeys.contains(id) || id == m_signing.device; });
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("id"), requestId}, {QLatin1String("devices"), QJsonArray::fromStringList(deviceIds)}};
    }();
    const QJsonObject answer = co_await call("POST", QLatin1String("/v1/key-requests/announce"), body);
    // The count is the service's; an answer without a number there reads as 0.
    co_return int(answer.value(QLatin1String("reached")).toInteger());
}

QCoro::Task<void> AccountDevices::declineKeyRequest(QString requestId)
{
    const QJsonObject body = [&] { return QJsonObject{{QLatin1String("id"), requestId}}; }();
    co_await call("POST", QLatin1String("/v1/key-requests/decline"), body);
    // Runs after the service has answered: when the call throws, the request stays listed and can
    // still be declined or answered.
    m_keyRequests.removeIf([&](const KeyRequest &r) { return r.id == requestId; });
}

QCoro::Task<void> AccountDevices::sendKey(QString requestId, QString privateKeyText)
{
    // Only to a request this device checked at its last pull: signed by a current device, whose
    // registered key alone can open the box.
    const auto found = std::find_if(m_keyRequests.cbegin(), m_keyRequests.cend(),
                                    [&](const KeyRequest &r) { return r.id == requestId; });
    if (found == m_keyRequests.cend())
        throw CoreError::failed(devicesText("That key request is no longer open."));
    // The device is in the table whenever its request is in the list, since one read() fills both
    // and the other methods only take requests away.
    const auto boxKey = SyncCrypto::boxKeyOf(m_deviceKeys.value(found->deviceID));
    if (!boxKey)
        throw CoreError::failed(devicesText("The asking device has no key to send to."));
    // The box is made before anything is sent, so the request carries the key text in sealed form;
    // receivedKey() opens it with the asking device's signer and reads it back as UTF-8.
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("id"), requestId},
                           {QLatin1String("sealed"), base64Text(SyncCrypto::sealTo(*boxKey, privateKeyText.toUtf8()))}};
    }();
    co_await call("POST", QLatin1String("/v1/key-requests/answer"), body);
    // Removed by id and not through `found`: a read() during the await may have replaced the list,
    // which would leave the iterator dangling.
    m_keyRequests.removeIf([&](const KeyRequest &r) { return r.id == requestId; });
}

// One poll for an answer with three outcomes: the key's text, none while there is no answer yet,
// or an exception when the other device declined or the box does not open.
QCoro::Task<std::optional<QString>> AccountDevices::receivedKey(QString requestId)
{
    const QJsonObject answer = co_await call("GET", QString(QLatin1String("/v1/key-requests/answer?id=%1")).arg(requestId));
    const QString status = answer.value(QLatin1String("status")).toString();
    if (status == QLatin1String("declined"))
        throw CoreError::failed(devicesText("The other device declined to send the key."));
    // Any other status, a missing one included, counts as still waiting, so the caller decides how
    // long to go on asking.
    if (status != QLatin1String("answered"))
        co_return std::nullopt;
    const auto opened = m_signing.signer->openSealed(strictBase64(answer.value(QLatin1String("sealed"))));
    if (!opened)
        throw CoreError::failed(devicesText("The key that came does not open with this device's key."));
    co_return QString::fromUtf8(*opened);
}

// Leaves the local list alone; a request of this id that is listed here goes when a later page no
// longer brings it.
QCoro::Task<void> AccountDevices::cancelKeyRequest(QString requestId)
{
    const QJsonObject body = [&] { return QJsonObject{{QLatin1String("id"), requestId}}; }();
    co_await call("POST", QLatin1String("/v1/key-requests/cancel"), body);
}
