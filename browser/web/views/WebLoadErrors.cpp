/*
 * Turns a failed load into a sentence for the person, or into nothing where no error should show,
 * and into a line for the log. loadErrorText sorts out the cases that need no network code first,
 * then asks kindOf, which looks the code up in a table of ranges; codes without a kind of their
 * own fall through to plainDescription. Error answers of a server take a separate path through
 * errorStatusText and reasonPhrase. It is all free functions over constant tables, with no state
 * kept between calls.
 */
#include "browser/web/views/WebLoadErrors.h"

#include "browser/ExternalLink.h"
#include "browser/web/views/WebTabDecider.h"
#include "core/Log.h"

#include <QCoreApplication>

#include <array>

namespace WebLoadErrors {

namespace {
// Uses the same context as the QT_TRANSLATE_NOOP marks in the table below, so that the marked
// texts are found when they are translated.
QString tr(const char *text)
{
    return QCoreApplication::translate("WebLoadErrors", text);
}

// Chromium's network errors by what went wrong. Codes are negative: `from` is the higher end.
struct Row {
    // Both ends are inclusive, and a single code has the same value in both fields.
    int from;
    int to;
    Kind kind;
};
// The ranges do not overlap, so the order of rows has no effect on the result. A new row has to
// keep that, or the earlier one wins.
constexpr std::array rows{
    Row{-3, -3, Kind::unshown},      // aborted: cancelled, replaced, or turned into a download
    Row{-7, -7, Kind::timedOut},     // timed out
    Row{-21, -21, Kind::offline},    // the network changed under the load
    Row{-100, -101, Kind::offline},  // connection closed, reset
    Row{-102, -102, Kind::refused},  // connection refused
    Row{-103, -103, Kind::offline},  // connection aborted
    Row{-104, -104, Kind::refused},  // connection failed
    Row{-105, -105, Kind::notFound}, // name not resolved
    Row{-106, -106, Kind::offline},  // internet disconnected
    Row{-107, -107, Kind::insecure}, // TLS protocol error
    Row{-109, -109, Kind::refused},  // address unreachable
    Row{-113, -113, Kind::insecure}, // no common TLS version or cipher
    Row{-118, -118, Kind::timedOut}, // connection timed out
    Row{-137, -137, Kind::notFound}, // name resolution failed
    Row{-200, -299, Kind::insecure}, // the server's certificate
    Row{-300, -300, Kind::invalidAddress},
};

// Plain words for errors that have no sentence of their own.
struct Described {
    int code;
    // The untranslated source text: the table is built at compile time, and the translation is
    // looked up when a failure is described.
    const char *text;
};
constexpr std::array described{
    Described{-110, QT_TRANSLATE_NOOP("WebLoadErrors", "The site asks for a certificate of this device.")},
    Described{-117, QT_TRANSLATE_NOOP("WebLoadErrors", "The site didn't accept this device's certificate.")},
    Described{-301, QT_TRANSLATE_NOOP("WebLoadErrors", "That kind of address can't be opened here.")},
    Described{-302, QT_TRANSLATE_NOOP("WebLoadErrors", "That kind of address can't be opened here.")},
    Described{-310, QT_TRANSLATE_NOOP("WebLoadErrors", "The page redirects too many times.")},
    Described{-320, QT_TRANSLATE_NOOP("WebLoadErrors", "The server's answer couldn't be read.")},
    Described{-324, QT_TRANSLATE_NOOP("WebLoadErrors", "The server closed the connection without answering.")},
};

// Tries the table first, then the engine's own name for the error, then the bare number, so the
// sentence never has empty brackets.
QString plainDescription(const Failure &failure)
{
    for (const Described &d : described)
        if (d.code == failure.code)
            return tr(d.text);
    // The engine names the error by Chromium's short name ("net::ERR_…").
    QString name = failure.description.trimmed();
    // Drops the five characters of the prefix: "net::ERR_FAILED" is shown as "ERR_FAILED".
    if (name.startsWith(QLatin1String("net::")))
        name = name.mid(5);
    if (name.isEmpty())
        name = QString::number(failure.code);
    return tr("The page couldn't be opened (%1).").arg(name);
}

// Tells whether the code may be looked up as a network error; an HTTP status is a number of
// another sort, and no domain means no error to look up.
bool isNetworkDomain(Domain domain)
{
    return domain != Domain::none && domain != Domain::httpStatus;
}

const char *domainName(Domain domain)
{
    // There is no default branch, so compilers that check enum switches can point out a domain
    // added later without a name here.
    switch (domain) {
    case Domain::none:
        return "none";
    case Domain::internal:
        return "internal";
    case Domain::connection:
        return "connection";
    case Domain::certificate:
        return "certificate";
    case Domain::http:
        return "http";
    case Domain::ftp:
        return "ftp";
    case Domain::dns:
        return "dns";
    case Domain::httpStatus:
        return "http-status";
    }
    return "unknown";
}
} // namespace

Kind kindOf(Domain domain, int code)
{
    if (!isNetworkDomain(domain))
        return Kind::described;
    // Codes run downwards, so the comparison looks reversed: -202 matches the row -200 to -299
    // because it is at most -200 and at least -299.
    for (const Row &row : rows)
        if (code <= row.from && code >= row.to)
            return row.kind;
    return Kind::described;
}

// An empty result means there is nothing to tell the person. The order matters: a dead page
// process is reported whatever its domain or address, while a failed load must first pass the
// domain and scheme checks below.
std::optional<QString> loadErrorText(const Failure &failure, const QString &page, bool serverLocal, const QString &serverName)
{
    switch (failure.engine) {
    case Failure::Engine::pageClosed:
        return std::nullopt;
    case Failure::Engine::processEnded:
        return tr("The page stopped working. Try again.");
    case Failure::Engine::loadFailed:
        break;
    }
    if (failure.domain == Domain::none)
        return std::nullopt;
    // Whatever failed at an address that is no web page (a mail link, another app's scheme, a
    // bare word) is not the page's problem.
    if (failure.failing.isValid() && !failure.failing.isEmpty() && !ExternalLink::isWebScheme(failure.failing.scheme()))
        return std::nullopt;
    switch (kindOf(failure.domain, failure.code)) {
    case Kind::unshown:
        return std::nullopt;
    case Kind::invalidAddress:
        return tr("That isn't an address Vantle can open.");
    case Kind::timedOut:
        return tr("%1 didn't answer in time.").arg(page);
    case Kind::notFound:
        // For an address served by the person's own server the advice differs, and the sentence
        // names the host of the failing address rather than the page; an address without a host
        // gets a general wording.
        if (serverLocal) {
            const QString host = failure.failing.host(QUrl::FullyDecoded);
            return tr("Vantle's VPN isn't serving %1. Check that it's on.").arg(host.isEmpty() ? tr("this address") : host);
        }
        return tr("Couldn't find %1.").arg(page);
    case Kind::refused:
        // Both values go into one arg() call, so a "%2" inside the page's name is not taken for
        // the place of the server's name.
        if (serverLocal)
            return tr("Nothing is answering at %1. Check that the dev server is running on %2.").arg(page, serverName);
        return tr("%1 isn't accepting connections.").arg(page);
    case Kind::offline:
        return tr("This device isn't online.");
    case Kind::insecure:
        return tr("Couldn't make a secure connection to %1.").arg(page);
    case Kind::described:
        break;
    }
    // Reached for kinds left as described, for example -310, which has no row in the ranges but
    // has its own sentence about redirects.
    return plainDescription(failure);
}

QString logLine(const Failure &failure, const std::optional<QUrl> &address)
{
    const QString where = address ? WebTabDecider::logAddress(*address) : QStringLiteral("?");
    // Built by joining: the engine's text may hold "%1" itself.
    return QStringLiteral("web tab couldn't open ") + where + QStringLiteral(": ") + QLatin1String(domainName(failure.domain))
        + QLatin1Char(' ') + QString::number(failure.code) + QLatin1Char(' ') + failure.description;
}

void logLoadFailure(const Failure &failure, const std::optional<QUrl> &address)
{
    // Without noquote the stream would put the line in quotes and escape characters in it.
    qCWarning(lcBrowser).noquote() << logLine(failure, address);
}

// The phrases stay in English, although the sentence around them is translated.
QString reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 406:
        return QStringLiteral("Not Acceptable");
    case 407:
        return QStringLiteral("Proxy Authentication Required");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 411:
        return QStringLiteral("Length Required");
    case 412:
        return QStringLiteral("Precondition Failed");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 414:
        return QStringLiteral("URI Too Long");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 417:
        return QStringLiteral("Expectation Failed");
    case 421:
        return QStringLiteral("Misdirected Request");
    case 422:
        return QStringLiteral("Unprocessable Entity");
    case 425:
        return QStringLiteral("Too Early");
    case 426:
        return QStringLiteral("Upgrade Required");
    case 428:
        return QStringLiteral("Precondition Required");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 431:
        return QStringLiteral("Request Header Fields Too Large");
    case 451:
        return QStringLiteral("Unavailable For Legal Reasons");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    case 505:
        return QStringLiteral("HTTP Version Not Supported");
    default:
        break;
    }
    // Unlisted codes get a general phrase by class: 599 gives "Server Error" and 418 gives "Client
    // Error". Anything else below 500 also ends up as the latter, so this is meant for error
    // statuses of 400 and up.
    if (status >= 500)
        return QStringLiteral("Server Error");
    return QStringLiteral("Client Error");
}

QString errorStatusText(const QString &place, int status)
{
    // Place "example.com" with status 404 gives "example.com answered 404 Not Found." All three
    // values are filled in at once, so percent signs in the place are left as they are.
    return tr("%1 answered %2 %3.").arg(place, QString::number(status), reasonPhrase(status));
}

} // namespace WebLoadErrors
