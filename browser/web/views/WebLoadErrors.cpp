#include "browser/web/views/WebLoadErrors.h"

#include <QCoreApplication>

namespace WebLoadErrors {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("WebLoadErrors", text);
}

// Chromium's network error codes that get words of their own.
enum NetError {
    aborted = -3,
    connectionClosed = -100,
    connectionReset = -101,
    connectionRefused = -102,
    connectionAborted = -103,
    connectionFailed = -104,
    nameNotResolved = -105,
    internetDisconnected = -106,
    addressUnreachable = -109,
    connectionTimedOut = -118,
    emptyResponse = -324,
    nameResolutionFailed = -137,
};
} // namespace

std::optional<QString> loadErrorText(Domain domain, int code, const QString &description, const QString &place,
                                     bool serverLocal, const QString &serverName)
{
    if (domain == Domain::none)
        return std::nullopt;
    if (code == aborted)
        return std::nullopt;
    if (domain == Domain::certificate)
        return tr("%1 has a certificate this computer doesn't trust.").arg(place);
    switch (code) {
    case connectionRefused:
    case connectionFailed:
    case addressUnreachable:
        if (serverLocal)
            return tr("Nothing answers at %1. Is the development server running on %2?").arg(place, serverName);
        return tr("Couldn't connect to %1.").arg(place);
    case nameNotResolved:
    case nameResolutionFailed:
        return tr("Couldn't find %1.").arg(place);
    case internetDisconnected:
        return tr("This computer is offline.");
    case connectionTimedOut:
        return tr("%1 took too long to answer.").arg(place);
    case connectionClosed:
    case connectionReset:
    case connectionAborted:
    case emptyResponse:
        return tr("The connection to %1 was lost.").arg(place);
    default:
        break;
    }
    if (description.trimmed().isEmpty())
        return tr("%1 couldn't be opened.").arg(place);
    return tr("%1 couldn't be opened: %2").arg(place, description.trimmed());
}

QString reasonPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Payload Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 425: return QStringLiteral("Too Early");
    case 426: return QStringLiteral("Upgrade Required");
    case 428: return QStringLiteral("Precondition Required");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 451: return QStringLiteral("Unavailable For Legal Reasons");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    default: break;
    }
    if (status >= 500)
        return QStringLiteral("Server Error");
    return QStringLiteral("Client Error");
}

QString errorStatusText(const QString &place, int status)
{
    return tr("%1 answered %2 %3.").arg(place, QString::number(status), reasonPhrase(status));
}

} // namespace WebLoadErrors
