#pragma once

// The words of a web tab's failed loads and error pages, from what Qt WebEngine reports of them:
// Chromium's network errors mapped to what went wrong, in one table.

#include <QString>
#include <QUrl>

#include <optional>

namespace WebLoadErrors {

// Qt WebEngine's error domains (WebEngineLoadingInfo.ErrorDomain).
enum class Domain { none = 0, internal = 1, connection = 2, certificate = 3, http = 4, ftp = 5, dns = 6, httpStatus = 7 };

// A failed load as Qt WebEngine reports it.
struct Failure {
    enum class Engine {
        loadFailed,
        // The page went away with its load (the tab closed).
        pageClosed,
        // The page's web process ended (crashed or was killed).
        processEnded,
    };
    Engine engine = Engine::loadFailed;
    Domain domain = Domain::none;
    int code = 0;        // Chromium's network error, or the HTTP status
    QString description; // the engine's own text for it
    QUrl failing;        // the address that failed, when the engine says
};

// What went wrong, in the person's terms.
enum class Kind {
    unshown, // cancelled, replaced or interrupted by the tab's own decisions
    invalidAddress,
    timedOut,
    notFound,
    refused,
    offline,
    insecure,
    described, // anything else: its plain description
};

// The kind of a network error (Qt WebEngine's domain and Chromium's code).
Kind kindOf(Domain domain, int code);

// The sentence a failed load shows, or none when it is not to be shown. `page` is the tab's
// address line; `serverLocal` whether the page is a server's own (through a forward or the
// tunnel), on the server `serverName` names.
std::optional<QString> loadErrorText(const Failure &failure, const QString &page, bool serverLocal, const QString &serverName);

// The failure's line in the browser's log: the address (scheme, host, port and path only, "?"
// without one), the domain, the code and the description.
QString logLine(const Failure &failure, const std::optional<QUrl> &address);
void logLoadFailure(const Failure &failure, const std::optional<QUrl> &address);

// "Not Found" for 404: the reason phrase of an HTTP status, each word capitalized.
QString reasonPhrase(int status);

// "<place> answered 404 Not Found."
QString errorStatusText(const QString &place, int status);

} // namespace WebLoadErrors
