#pragma once

// The account client's exchanges with vantle-service: JSON over HTTPS (the certificate checked
// against the pin the service address carries, or by the system's CAs), requests signed by the
// device's key with a counter that never repeats, and the service's refusals as CoreError.

#include "core/HttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SyncSigner;

// The service address as the person gives it: "https://host:port", optionally followed by
// "#sha256:<hex>", the pin of the service's own certificate. Plain http only to loopback.
struct ServiceAddress {
    QUrl base;      // without the pin, ending in "/"
    QByteArray pin; // SHA-256 of the certificate, or empty
    QString text;   // as given (trimmed), pin included

    // Throws CoreError (failed) with a sentence for the person when the text is no address.
    static ServiceAddress parse(const QString &text);
    // Whether two addresses name the same service (the pin aside).
    bool sameService(const ServiceAddress &other) const;
};

// Who signs: the device's id at the service, the account key's number and the key.
struct SyncSigning {
    QString device;
    qint64 epoch = 0;
    std::shared_ptr<SyncSigner> signer;
};

class SyncWire {
public:
    explicit SyncWire(ServiceAddress address) : m_address(std::move(address)) {}
    const ServiceAddress &address() const { return m_address; }

    // How a refusal of an unsigned request that checks a secret reads: recovery's refusals keep
    // the service's sentence, sign-in's are the login that was not accepted.
    enum class Refusal { notAccepted, message };

    // An unsigned POST.
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body, Refusal refusal = Refusal::notAccepted);
    // A signed request; `body` is sent for POST.
    QCoro::Task<QJsonObject> call(QByteArray method, QString target, std::optional<QJsonObject> body, SyncSigning signing,
                                  std::chrono::seconds timeout = std::chrono::seconds(60));

    // The text a request's signature covers (as the service checks it).
    // Its exact form is written down once, in docs/service-protocol.md ("Signed requests").
    static QByteArray signingText(const QByteArray &method, const QString &target, const QString &device, qint64 counter,
                                  qint64 epoch, const QByteArray &body);
    // What a sign-in's proof signs, with the device's key: that the account may already hold the
    // key (a device that signed out signing in again), so only its own failures hold it back.
    // Written down in docs/service-protocol.md as well.
    static QByteArray signInProofText(const QString &email, const QString &authKey, qint64 atMillis);
    // The next request counter: one above the last of this process, and above every earlier one
    // of this device, also across restarts.
    qint64 nextCounter();
    // Where the counter's reserve is kept (the account's data folder); none: memory only.
    void setCounterFile(QString path);

private:
    QCoro::Task<QJsonObject> exchange(HttpRequest request, Refusal refusal);
    ServiceAddress m_address;
    qint64 m_counter = 0;
    QString m_counterFile;
};
