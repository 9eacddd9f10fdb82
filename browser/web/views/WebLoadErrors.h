#pragma once

// The words of a web tab's failed loads and error pages, from what Qt WebEngine reports of them.

#include <QString>

#include <optional>

namespace WebLoadErrors {

// Qt WebEngine's error domains (WebEngineLoadingInfo.ErrorDomain).
enum class Domain { none = 0, internal = 1, connection = 2, certificate = 3, http = 4, ftp = 5, dns = 6, httpStatus = 7 };

// The sentence a failed load shows, or none when it is not to be shown (a load that was cancelled
// or replaced by another). `place` is the tab's address line; `serverLocal` whether the page is a
// development server on the server's loopback, which `serverName` names.
std::optional<QString> loadErrorText(Domain domain, int code, const QString &description, const QString &place,
                                     bool serverLocal, const QString &serverName);

// "Not Found" for 404: the reason phrase of an HTTP status, each word capitalized.
QString reasonPhrase(int status);

// "<place> answered 404 Not Found."
QString errorStatusText(const QString &place, int status);

} // namespace WebLoadErrors
