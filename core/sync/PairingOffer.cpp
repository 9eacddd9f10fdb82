/*
 * Reads and writes pairing links and runs the new device's side of a pairing. Creating an offer
 * makes a one-time box key, posts it with the device's signing key and gets back the offer id that
 * completes the link. Asking for approval signs that id, polls the service once and opens the
 * sealed account with the secret half of the same box key, so the object that made the offer has
 * to be the one that asks.
 */
#include "core/sync/PairingOffer.h"

#include "core/Errors.h"
#include "core/sync/SyncKey.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {
QString offerText(const char *text)
{
    return QCoreApplication::translate("PairingOffer", text);
}

QByteArray fromUrlBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                      | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString toUrlBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

std::optional<PairingLink> PairingLink::parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // "vantle://pair/v1/?…"; the links of the app's earlier name read the same.
    const QString scheme = url.scheme();
    if ((scheme != QLatin1String("vantle") && scheme != QLatin1String("dornalt")) || url.host() != QLatin1String("pair")
        || (url.path() != QLatin1String("/v1/") && url.path() != QLatin1String("/v1")))
        return std::nullopt;
    const QUrlQuery query(url);
    PairingLink link;
    try {
        link.service = ServiceAddress::parse(query.queryItemValue(QLatin1String("s"), QUrl::FullyDecoded));
    } catch (const CoreError &) {
        return std::nullopt;
    }
    link.offer = query.queryItemValue(QLatin1String("o"));
    link.boxKey = fromUrlBase64(query.queryItemValue(QLatin1String("k")));
    link.deviceKey = fromUrlBase64(query.queryItemValue(QLatin1String("d")));
    link.deviceName = query.queryItemValue(QLatin1String("n"), QUrl::FullyDecoded);
    // Each key is 32 bytes, or 43 characters of unpadded Base64; the offer id is counted in
    // characters. Absent or undecodable fields are empty and fail here too. The device name may be
    // empty.
    if (link.offer.size() != 32 || link.boxKey.size() != 32 || link.deviceKey.size() != 32)
        return std::nullopt;
    return link;
}

QString PairingLink::text() const
{
    QUrl url;
    url.setScheme(QLatin1String("vantle"));
    url.setHost(QLatin1String("pair"));
    url.setPath(QLatin1String("/v1/"));
    QUrlQuery query;
    // QUrlQuery expects values already percent-encoded. A device name holding "%41" goes in as
    // "%2541" and comes back as typed; put in raw, it would be read back as "A".
    query.addQueryItem(QLatin1String("s"), QString::fromLatin1(QUrl::toPercentEncoding(service.text)));
    query.addQueryItem(QLatin1String("o"), offer);
    query.addQueryItem(QLatin1String("k"), toUrlBase64(boxKey));
    query.addQueryItem(QLatin1String("d"), toUrlBase64(deviceKey));
    query.addQueryItem(QLatin1String("n"), QString::fromLatin1(QUrl::toPercentEncoding(deviceName)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

PairingCheck pairingCheck(const QString &qrText)
{
    const auto link = PairingLink::parse(qrText);
    if (!link)
        throw CoreError::failed(offerText("This is not a Vantle pairing code."));
    return {link->checkCode(), link->deviceName.isEmpty() ? std::nullopt : std::optional<QString>(link->deviceName)};
}

// The offer id comes from the service, so the link is complete only after the post, and nobody
// gets the offer before that. The request has the keys in ordinary Base64, the link has the same
// bytes in the URL form.
QCoro::Task<std::shared_ptr<PairingOffer>> PairingOffer::create(QString serviceAddress, SyncAccount::Local local)
{
    std::shared_ptr<PairingOffer> offer(new PairingOffer());
    offer->m_link.service = ServiceAddress::parse(serviceAddress);
    offer->m_wire = std::make_unique<SyncWire>(offer->m_link.service);
    offer->m_box = SyncCrypto::newBoxKeys();
    offer->m_local = std::move(local);
    offer->m_link.boxKey = offer->m_box.publicKey;
    offer->m_link.deviceKey = offer->m_local.signingPublicKey;
    offer->m_link.deviceName = offer->m_local.deviceName;
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("boxKey"), QString::fromLatin1(offer->m_box.publicKey.toBase64())},
                           {QLatin1String("deviceKey"), QString::fromLatin1(offer->m_local.signingPublicKey.toBase64())},
                           {QLatin1String("name"), offer->m_local.deviceName},
                           {QLatin1String("platform"), offer->m_local.platform}};
    }();
    const QJsonObject made = co_await offer->m_wire->post(QLatin1String("/v1/pairing"), body);
    offer->m_link.offer = made.value(QLatin1String("offer")).toString();
    co_return offer;
}

// Uses the offer's members after waiting, so the offer must outlive the returned task.
QCoro::Task<std::shared_ptr<SyncAccount>> PairingOffer::approval()
{
    const QByteArray proof = m_local.signer->sign(QByteArray("vantle-pairing-poll\n") + m_link.offer.toUtf8());
    const QJsonObject body = [&] {
        return QJsonObject{{QLatin1String("offer"), m_link.offer},
                           {QLatin1String("signature"), QString::fromLatin1(proof.toBase64())}};
    }();
    const QJsonObject answer = co_await m_wire->post(QLatin1String("/v1/pairing/poll"), body, SyncWire::Refusal::message);
    // Another status, or none, reads as not approved yet: the caller gets a null pointer and can
    // ask again.
    if (answer.value(QLatin1String("status")).toString() != QLatin1String("approved"))
        co_return std::shared_ptr<SyncAccount>();
    const auto sealed = QByteArray::fromBase64Encoding(answer.value(QLatin1String("sealed")).toString().toLatin1());
    const auto payload = sealed ? SyncCrypto::openSealed(m_box.publicKey, m_box.secretKey, *sealed) : std::nullopt;
    if (!payload)
        throw CoreError::failed(offerText("The approval does not open with this offer's key."));
    co_return SyncAccount::joined(m_link.service, *payload, answer.value(QLatin1String("device")).toString(), m_local);
}
