#include "core/sync/SyncWire.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/sync/SyncKey.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

QString wireText(const char *text)
{
    return QCoreApplication::translate("SyncWire", text);
}

bool isLoopback(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Counters are reserved in blocks, so the file is written once per block.
constexpr qint64 counterBlock = 10000;

// The counters of this process. Several wires may sign for one device at once (the sync engine's
// account and another made for a sheet): each counter is one above the last one of the process,
// so two requests never carry the same one, even within one millisecond. They step by one rather
// than with the clock because requests signed side by side may reach the service out of order
// (over different connections, or checked on different threads there), and the service takes a
// counter below the highest it saw only while it is among the 63 just below it.
std::mutex g_counterLock;
qint64 g_lastCounter = 0;
// The reserve this process last wrote to each counter file: a wire opening the file later reads
// its own process's reserve there, which is no floor.
std::map<QString, qint64> g_written;

} // namespace

ServiceAddress ServiceAddress::parse(const QString &given)
{
    const QString text = given.trimmed();
    QUrl url(text, QUrl::StrictMode);
    const bool https = url.scheme() == QLatin1String("https");
    const bool http = url.scheme() == QLatin1String("http");
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty() || (!https && !http))
        throw CoreError::failed(wireText("The account service address must look like https://host:port."));
    if (http && !isLoopback(url.host()))
        throw CoreError::failed(wireText("The account service must be reached over https (plain http only on this computer)."));
    ServiceAddress out;
    const QString fragment = url.fragment();
    if (!fragment.isEmpty()) {
        if (!fragment.startsWith(QLatin1String("sha256:")))
            throw CoreError::failed(wireText("The pin after # must be the service's \"sha256:\" pin."));
        out.pin = QByteArray::fromHex(fragment.mid(7).toLatin1());
        if (out.pin.size() != 32 || fragment.size() != 7 + 64)
            throw CoreError::failed(wireText("The service's pin must be \"sha256:\" and 64 hex digits."));
    }
    url.setFragment(QString());
    url.setQuery(QString());
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path);
    out.base = url;
    out.text = text;
    return out;
}

bool ServiceAddress::sameService(const ServiceAddress &other) const
{
    return base.adjusted(QUrl::NormalizePathSegments) == other.base.adjusted(QUrl::NormalizePathSegments);
}

QByteArray SyncWire::signingText(const QByteArray &method, const QString &target, const QString &device, qint64 counter,
                                 qint64 epoch, const QByteArray &body)
{
    return QByteArrayLiteral("vantle-request-v1\n") + method + '\n' + target.toUtf8() + '\n' + device.toUtf8() + '\n'
        + QByteArray::number(counter) + '\n' + QByteArray::number(epoch) + '\n'
        + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray SyncWire::signInProofText(const QString &email, const QString &authKey, qint64 atMillis)
{
    return QByteArrayLiteral("vantle-signin-v1\n") + email.toUtf8() + '\n' + authKey.toUtf8() + '\n'
        + QByteArray::number(atMillis);
}

void SyncWire::setCounterFile(QString path)
{
    m_counterFile = std::move(path);
    QFile file(m_counterFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 reserve = file.readAll().trimmed().toLongLong();
    const std::lock_guard<std::mutex> held(g_counterLock);
    // A reserve of an earlier run is above every counter that run gave.
    if (reserve > g_written[m_counterFile])
        m_counter = std::max(m_counter, reserve);
}

qint64 SyncWire::nextCounter()
{
    const std::lock_guard<std::mutex> held(g_counterLock);
    // The process's first counter starts at the wall clock's microseconds, which keeps counters
    // growing across restarts even without the file.
    const qint64 start = g_lastCounter == 0 ? qint64(std::llround(Clock::current().now().unixSeconds() * 1e6)) : 0;
    m_counter = std::max({m_counter + 1, g_lastCounter + 1, start});
    g_lastCounter = m_counter;
    if (!m_counterFile.isEmpty()) {
        qint64 &written = g_written[m_counterFile];
        if (m_counter >= written) {
            written = m_counter + counterBlock;
            QSaveFile file(m_counterFile);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray::number(written));
                file.commit();
            }
            // A reserve that cannot be written still leaves the clock's start at the next run.
        }
    }
    return m_counter;
}

QCoro::Task<QJsonObject> SyncWire::post(QString path, QJsonObject body, Refusal refusal)
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_address.base.resolved(QUrl(path.mid(1)));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.headers = {{"Content-Type", "application/json"}};
    co_return co_await exchange(std::move(request), refusal);
}

QCoro::Task<QJsonObject> SyncWire::call(QByteArray method, QString target, std::optional<QJsonObject> body, SyncSigning signing,
                                        std::chrono::seconds timeout)
{
    HttpRequest request;
    request.method = method;
    request.url = m_address.base.resolved(QUrl(target.mid(1)));
    request.timeout = timeout;
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // The target under the service's base, as the service routes it (a proxy in front may serve
    // it under a path of its own).
    const qint64 counter = nextCounter();
    const QByteArray text = signingText(method, target, signing.device, counter, signing.epoch, request.body);
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Vantle-Device", signing.device.toUtf8()},
                       {"X-Vantle-Counter", QByteArray::number(counter)},
                       {"X-Vantle-Epoch", QByteArray::number(signing.epoch)},
                       {"X-Vantle-Signature", signing.signer->sign(text).toBase64()}};
    co_return co_await exchange(std::move(request), Refusal::notAccepted);
}

QCoro::Task<QJsonObject> SyncWire::exchange(HttpRequest request, Refusal refusal)
{
    request.pinnedCertificate = m_address.pin;
    request.ignoreCache = true;
    HttpResponse response;
    try {
        response = co_await HttpClient::fetch(std::move(request));
    } catch (const HttpFailure &failure) {
        throw CoreError::connectionFailed(
            CoreError::ConnectionKind::otherFailure,
            wireText("The account service could not be reached: %1").arg(QString::fromUtf8(failure.what())));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    const QJsonObject object = document.object();
    if (response.status == 200) {
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw CoreError::failed(wireText("The account service sent an answer this app cannot read."));
        co_return object;
    }
    const QString code = object.value(QLatin1String("error")).toString();
    const QString message = object.value(QLatin1String("message")).toString();
    if (code == QLatin1String("signed_out"))
        throw CoreError::signedOut(message);
    if (code == QLatin1String("key_changed"))
        throw CoreError::accountKeyChanged(message);
    if (code == QLatin1String("not_accepted") && refusal == Refusal::notAccepted)
        throw CoreError::authenticationFailed();
    if (!message.isEmpty())
        throw CoreError::failed(message);
    throw CoreError::failed(wireText("The account service answered with status %1.").arg(response.status));
}
