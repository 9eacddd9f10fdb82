/*
 * Registers a device token at the push gateway and keeps the resulting target in memory and in the
 * vault. registerToken updates the present target with PUT or, when there is none that fits, goes
 * through create with POST; both paths save a target before announcing it. Errors thrown on the
 * way end in registerToken, which turns them into a failed standing and leaves the old target in
 * place, while a cancellation passes through. The object may be destroyed during a request, so a
 * QPointer is checked before members are used again.
 */
#include "app/model/PushRegistrar.h"

#include "core/AppEnvironment.h"
#include "core/Errors.h"
#include "core/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
// Sent in the request body and stored in the target, so the saved target records what the gateway
// was told.
const QString environment = QStringLiteral("production");

// Turns an answer outside the 2xx range into an exception: 204 passes, while 304, 401 and 0 throw.
void check(const HttpResponse &response)
{
    if (response.status < 200 || response.status > 299)
        throw PushRegistrar::GatewayError(response.status);
}
} // namespace

PushRegistrar::GatewayError::GatewayError(int status)
    : std::runtime_error("the push service answered " + std::to_string(status)), m_status(status)
{}

PushRegistrar::Created PushRegistrar::Created::fromReply(const QByteArray &body)
{
    // Text that is not JSON gives an empty object here, so the lookups are harmless and the check
    // below throws.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject o = document.object();
    QJsonValue id = o.value(QStringLiteral("target_id"));
    if (!id.isString())
        id = o.value(QStringLiteral("targetId"));
    const QJsonValue secret = o.value(QStringLiteral("secret"));
    if (!document.isObject() || !id.isString() || !secret.isString())
        throw DecodeError(QStringLiteral("the push service's reply has no target id and secret"));
    return {id.toString(), secret.toString()};
}

PushRegistrar::PushRegistrar(std::optional<PushTarget> target, QObject *parent)
    : QObject(parent), service(&PushRegistrar::currentService), m_target(std::move(target))
{}

// May throw for a named address that cannot be parsed; registerToken calls it inside its try, so
// this ends as a failed standing. The built-in address carries no pin.
ServiceAddress PushRegistrar::currentService()
{
    if (AppEnvironment::serviceNamed())
        return ServiceAddress::parse(AppEnvironment::accountServiceAddress());
    return ServiceAddress{AppEnvironment::serviceBase(), {}, {}};
}

// Changes memory only. Callers that want the target kept call save first.
void PushRegistrar::setTarget(std::optional<PushTarget> target)
{
    if (target == m_target)
        return;
    m_target = std::move(target);
    Q_EMIT targetChanged();
}

QUrl PushRegistrar::targetURL(const QUrl &base, const QString &targetID)
{
    // Percent-encoding turns "a/b" into "a%2Fb" but leaves dots alone, so "." and ".." would still
    // act as path steps and are refused here.
    if (targetID.isEmpty() || targetID == QLatin1String(".") || targetID == QLatin1String(".."))
        return {};
    return AppEnvironment::under(base,
                                 QStringLiteral("v1/push/targets/") + QString::fromLatin1(QUrl::toPercentEncoding(targetID)));
}

HttpRequest PushRegistrar::request(QByteArray method, QUrl url, const QString &token, const QByteArray &pin)
{
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("apns_token"), token}, {QStringLiteral("environment"), environment}})
                 .toJson(QJsonDocument::Compact);
    r.timeout = seconds(60);
    r.pinnedCertificate = pin;
    return r;
}

QCoro::Task<void> PushRegistrar::registerToken(QString token)
{
    QPointer<PushRegistrar> self(this);
    try {
        const ServiceAddress address = service();
        const QUrl gateway = address.base;
        const QUrl url = m_target ? targetURL(gateway, m_target->targetID) : QUrl();
        // An invalid target address counts like a missing target: a new one is created instead of
        // sending the PUT to a wrong path.
        if (!m_target || m_target->gateway != gateway || !url.isValid()) {
            co_await create(address, token);
            if (self)
                setStanding(Standing::registered, {});
            co_return;
        }
        // The same service with another pin (its certificate was replaced): the update goes to
        // the certificate the new pin names, and the target keeps that pin from then on.
        const PushTarget old = *m_target;
        HttpRequest put = request("PUT", url, token, address.pin);
        put.headers.append({"Authorization", "Bearer " + old.secret.toUtf8()});
        // C++ does not allow co_await inside a catch handler, so a 401 is only noted here and the
        // new target is created after it. Other statuses, such as 500, are thrown on and keep the
        // old target.
        bool refused = false;
        try {
            check(co_await fetch(put));
        } catch (const GatewayError &error) {
            if (error.status() != 401)
                throw;
            refused = true;
        }
        if (!self)
            co_return;
        if (refused) {
            // The gateway no longer takes this target or its secret: a new one replaces it once saved.
            co_await create(address, token);
            if (self)
                setStanding(Standing::registered, {});
            co_return;
        }
        PushTarget updated = old;
        updated.token = token;
        updated.environment = environment;
        updated.pin = address.pin;
        // Saved before it is set: if saving throws, m_target still holds the old target and the
        // standing becomes failed.
        save(updated);
        setTarget(updated);
        qCInfo(lcPush, "push target updated at %s", qUtf8Printable(gateway.host()));
        setStanding(Standing::registered, {});
    } catch (const TaskCancelled &) {
        throw;
    } catch (...) {
        // The target stays as it was; the owner tries again.
        const QString why = errorText(std::current_exception());
        qCWarning(lcPush, "push target registration failed: %s", qUtf8Printable(why));
        if (self)
            setStanding(Standing::failed, why);
    }
}

void PushRegistrar::setStanding(Standing standing, const QString &failure)
{
    // The reason is compared too, so a second failure with a different text is still announced.
    if (standing == m_standing && failure == m_failure)
        return;
    m_standing = standing;
    m_failure = failure;
    Q_EMIT standingChanged();
}

// The parameters are taken by value because the coroutine outlives the caller's expressions while
// it waits.
QCoro::Task<void> PushRegistrar::create(ServiceAddress service, QString token)
{
    QPointer<PushRegistrar> self(this);
    const QUrl gateway = service.base;
    const HttpResponse response = co_await fetch(
        request("POST", AppEnvironment::under(gateway, QStringLiteral("v1/push/targets")), token, service.pin));
    check(response);
    const Created created = Created::fromReply(response.body);
    if (!self)
        co_return;
    const PushTarget target{gateway, created.targetId, created.secret, token, environment, service.pin};
    save(target);
    setTarget(target);
    qCInfo(lcPush, "push target registered at %s", qUtf8Printable(gateway.host()));
}
