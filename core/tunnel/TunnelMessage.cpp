/*
 * Writes the app's messages and the helper's report as JSON and reads them back. The two
 * directions share their key names, so a renamed key has to change in both. A decoder that meets
 * bad input gives up through json::fail instead of returning a half-filled value.
 * TunnelMessage::fromData catches DecodeError and falls back to a status message, while
 * TunnelReport::fromJson leaves the error to its caller.
 */
#include "core/tunnel/TunnelMessage.h"

#include "core/Json.h"

namespace {
QByteArray base64(const QJsonObject &o, const char *key)
{
    const auto text = json::required<QString>(o, key);
    // Without the abort option Qt skips characters outside the alphabet and decodes the rest,
    // which would hand on altered bytes as if they were the ones sent.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        json::fail(QStringLiteral("\"%1\" is not Base64").arg(QLatin1StringView(key)));
    return *decoded;
}
} // namespace

HandedLogin HandedLogin::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "login");
    // A missing key and an empty string read the same here, which is why toJson can leave empty
    // secrets out and still give an equal value after a round trip.
    return {json::optional<QString>(o, "privateKey").value_or(QString()),
            json::optional<QString>(o, "password").value_or(QString())};
}

QJsonObject HandedLogin::toJson() const
{
    QJsonObject o;
    if (!privateKey.isEmpty())
        json::put(o, "privateKey", privateKey);
    if (!password.isEmpty())
        json::put(o, "password", password);
    return o;
}

TunnelSignRequest TunnelSignRequest::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "sign request");
    // The braces fill the members in the order the struct declares them, so reordering its fields
    // means reordering these values.
    return {json::required<QUuid>(o, "id"), json::optional<QString>(o, "fingerprint"), base64(o, "data")};
}

QJsonObject TunnelSignRequest::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "fingerprint", fingerprint);
    json::put(o, "data", QString::fromLatin1(data.toBase64()));
    return o;
}

TunnelSignature TunnelSignature::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "signature");
    TunnelSignature s;
    s.id = json::required<QUuid>(o, "id");
    // The key's presence decides, not its content: an empty string gives a signature of zero
    // bytes, and text that is not Base64 fails the whole message even if an error came with it.
    if (o.contains(u"signature"))
        s.signature = base64(o, "signature");
    s.error = json::optional<QString>(o, "error");
    // At least one of the two is needed; both together are accepted.
    if (!s.signature && !s.error)
        json::fail(QStringLiteral("a signature needs a signature or an error"));
    return s;
}

QJsonObject TunnelSignature::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    // The key is left out when there is no signature, because fromJson takes its presence as a
    // promise of Base64 text.
    if (signature)
        json::put(o, "signature", QString::fromLatin1(signature->toBase64()));
    json::put(o, "error", error);
    return o;
}

TunnelReport TunnelReport::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "report");
    TunnelReport r;
    r.running = json::required<bool>(o, "running");
    r.openConnections = json::required<qint32>(o, "openConnections");
    r.totalConnections = json::required<qint64>(o, "totalConnections");
    r.bytesOut = json::required<qint64>(o, "bytesOut");
    r.bytesIn = json::required<qint64>(o, "bytesIn");
    r.lastError = json::optional<QString>(o, "lastError");
    // Missing lists read as empty, whereas the counters, the flags and the work are required and
    // fail the report when absent.
    r.skippedNetworks = json::optional<QStringList>(o, "skippedNetworks").value_or(QStringList());
    r.refusedNetworks = json::optional<QStringList>(o, "refusedNetworks").value_or(QStringList());
    r.routed = json::required<bool>(o, "routed");
    r.served = json::optional<QStringList>(o, "served").value_or(QStringList());
    r.work = json::required<TunnelWork>(o, "work");
    const auto problems = json::optional<QMap<QString, QString>>(o, "problems").value_or(QMap<QString, QString>());
    for (auto it = problems.begin(); it != problems.end(); ++it) {
        const auto id = parseUuid(it.key());
        // One unreadable key fails the whole report, so a problem is not silently lost.
        if (!id)
            json::fail(QStringLiteral("a problem's key is not a server id"));
        r.problems.insert(*id, it.value());
    }
    // There is no value_or here, unlike for served: the field stays optional, so a report without
    // the list can be told from one with an empty list.
    r.signRequests = json::optionalList<TunnelSignRequest>(o, "signRequests");
    return r;
}

QJsonObject TunnelReport::toJson() const
{
    QJsonObject o;
    json::put(o, "running", running);
    json::put(o, "openConnections", openConnections);
    json::put(o, "totalConnections", totalConnections);
    json::put(o, "bytesOut", bytesOut);
    json::put(o, "bytesIn", bytesIn);
    json::put(o, "lastError", lastError);
    json::put(o, "skippedNetworks", skippedNetworks);
    json::put(o, "refusedNetworks", refusedNetworks);
    json::put(o, "routed", routed);
    json::put(o, "served", served);
    json::put(o, "work", work);
    QJsonObject problemsObject;
    for (auto it = problems.begin(); it != problems.end(); ++it)
        problemsObject.insert(uuidText(it.key()), it.value());
    json::put(o, "problems", problemsObject);
    json::putList(o, "signRequests", signRequests);
    return o;
}

QByteArray TunnelMessage::data() const
{
    QJsonObject o;
    // The single key written names the kind. A new kind needs a branch here and a test in
    // fromData, or it would go out as a status.
    if (const auto *work = std::get_if<Work>(&kind)) {
        json::put(o, "work", work->work);
    } else if (const auto *logins = std::get_if<Logins>(&kind)) {
        QJsonObject map;
        for (auto it = logins->logins.begin(); it != logins->logins.end(); ++it)
            map.insert(uuidText(it.key()), it.value().toJson());
        json::put(o, "logins", map);
    } else if (const auto *signature = std::get_if<Signature>(&kind)) {
        json::put(o, "signature", signature->signature);
    } else {
        // This gives {"status":{}}. fromData has no test for that key: it finds none of the others
        // and ends at its last return.
        json::put(o, "status", QJsonObject());
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TunnelMessage TunnelMessage::fromData(const QByteArray &data)
{
    try {
        const auto document = QJsonDocument::fromJson(data);
        // Bytes that do not parse give a null document, which is no object, so they end here
        // without an exception. The empty braces leave kind at its default, Status.
        if (!document.isObject())
            return {};
        const auto o = document.object();
        // The first key found settles the kind, so work wins over logins and logins over
        // signature. If its value is unreadable, the later keys are not tried.
        if (o.contains(u"work"))
            return {Work{json::required<TunnelWork>(o, "work")}};
        if (o.contains(u"logins")) {
            Logins logins;
            const auto map = json::required<QJsonObject>(o, "logins");
            for (auto it = map.begin(); it != map.end(); ++it) {
                const auto id = parseUuid(it.key());
                // A bad server id discards the logins already read too, so the result holds the
                // complete map or none of it.
                if (!id)
                    return {};
                logins.logins.insert(*id, HandedLogin::fromJson(it.value()));
            }
            return {logins};
        }
        if (o.contains(u"signature"))
            return {Signature{json::required<TunnelSignature>(o, "signature")}};
    } catch (const DecodeError &) {
        // Unreadable bytes ask for the report, like a status message.
    }
    return {};
}
