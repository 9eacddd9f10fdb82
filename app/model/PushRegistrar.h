#pragma once

// This device's registration at the maker's push gateway: the push target (gateway, target id,
// secret, device token, environment) saved in the vault, loaded at start, created at the gateway
// with POST and kept current with PUT; one the gateway no longer accepts (401), or one made under
// another service address, is replaced by a new one. Every exchange checks the service's
// certificate against the pin its address carries (or by the system's CAs without one), and the
// target keeps that pin for the daemons and the receiver. This system has no platform push
// service: the token is the one of this device's notification receiver (vantle-notify), which
// takes the pushes from the gateway itself. Main thread.

#include "core/HttpClient.h"
#include "core/push/PushTarget.h"
#include "core/sync/SyncWire.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

class PushRegistrar : public QObject {
    Q_OBJECT
public:
    // The gateway's reply to a creation.
    struct Created {
        QString targetId;
        QString secret;
        // Reads "target_id" (or "targetId") and "secret"; throws DecodeError without both.
        static Created fromReply(const QByteArray &body);
    };

    // The gateway answered outside 200-299, or not over HTTP (0).
    class GatewayError : public std::runtime_error {
    public:
        explicit GatewayError(int status);
        int status() const { return m_status; }

    private:
        int m_status;
    };

    explicit PushRegistrar(std::optional<PushTarget> target, QObject *parent = nullptr);

    // The transport, the service address with its pin and the vault (replaceable for tests). The
    // address throws CoreError when the one set does not read.
    HttpFetch fetch = HttpClient::fetch;
    std::function<ServiceAddress()> service;
    std::function<void(const PushTarget &)> save = [](const PushTarget &target) { target.save(); };

    // (target, targetChanged)
    const std::optional<PushTarget> &target() const { return m_target; }
    void setTarget(std::optional<PushTarget> target);

    // Registers the device token (hexadecimal text): updates the target, or creates one. Never
    // throws; on failure the target stays as it was (logged; PushRetry tries again).
    QCoro::Task<void> registerToken(QString token);

    // How the last registration went: none yet, the gateway took this device's token, or it
    // failed (why in failure()). (standing, standingChanged)
    enum class Standing { unknown, registered, failed };
    Standing standing() const { return m_standing; }
    const QString &failure() const { return m_failure; }

    // The address of a target: its id as one percent-encoded path segment under the gateway's
    // targets. Invalid for an id that cannot be one segment (empty, "." or "..").
    static QUrl targetURL(const QUrl &base, const QString &targetID);

Q_SIGNALS:
    void targetChanged();
    void standingChanged();

private:
    QCoro::Task<void> create(ServiceAddress service, QString token);
    static HttpRequest request(QByteArray method, QUrl url, const QString &token, const QByteArray &pin);
    // The service the person named, or the built-in address without one.
    static ServiceAddress currentService();

    void setStanding(Standing standing, const QString &failure);

    std::optional<PushTarget> m_target;
    Standing m_standing = Standing::unknown;
    QString m_failure;
};
