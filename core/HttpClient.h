#pragma once

// One HTTP exchange with a web service: a request in, the status and body out. The app's web
// clients take the exchange as a replaceable function; the real one runs on Qt's network access.

#include "core/Clock.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Duration timeout = seconds(60);
    // Ignore any reply cached on this machine.
    bool ignoreCache = false;
    // The SHA-256 of the certificate (DER) the server must present, for a server whose own
    // certificate the person pinned; empty: the system's CAs decide. Nothing of the request leaves
    // before the pin is checked.
    QByteArray pinnedCertificate;
    // The most bytes of body taken; a longer answer is broken off as a failure. 0: no bound.
    qint64 maxBodyBytes = 0;
};

struct HttpResponse {
    // The HTTP status; 0 when the answer was not HTTP.
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name (compared without regard to case); none without.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// No answer came: no network, a time-out, a refused or broken connection, a certificate that is
// not the pinned one.
class HttpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using HttpFetch = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

namespace HttpClient {
// Sends the request; throws HttpFailure when no answer came.
QCoro::Task<HttpResponse> fetch(HttpRequest request);
} // namespace HttpClient
