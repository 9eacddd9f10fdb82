#pragma once

// What counts as one site for the agent, and how an address is shown in a line of text:
// - the site key: scheme, host and an explicitly written port (the unit of saved access);
// - the site domain: the registrable domain of a host, or a numeric host itself (the unit of
//   pacing, of the sites the agent took a tab to, and of redirect and open decisions);
// - the short address: host part and rest, for narrow lines.
// Pure functions.

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace browser {

// "scheme://host[:port]" lower-cased, the host decoded and without brackets; the port only when
// the address writes one (443 written out is another key than none). None without scheme or host.
std::optional<QString> origin(const std::optional<QUrl> &url);
// An http or https address with a host.
bool isWebAddress(const QUrl &url);
// The lower-cased numeric host as it is, else its registrable domain; none without a host.
std::optional<QString> siteDomain(const QUrl &url);
// The last two labels, or three under a two-letter country's co/com/net/org/ac/gov/edu; a host
// of fewer than three labels whole. Empty labels are dropped.
QString registrableDomain(const QString &host);
// (host and port less "www.", path and query as written; "/" alone becomes empty).
std::pair<QString, QString> shortAddress(const QUrl &url);
// The short address in about `length` characters: a rest that does not fit is cut in its middle.
QString shortAddress(const QUrl &url, int length);

} // namespace browser
