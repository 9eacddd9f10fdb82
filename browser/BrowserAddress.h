#pragma once

// The small rules on web addresses that the whole browser shares: what a typed text opens, whether
// an address names a development server on a loopback name (and its port), and the short texts an
// address is shown by. Pure functions; addresses parse as QUrl parses them.

#include <QString>
#include <QUrl>

#include <optional>

namespace browser {

// The private host-name suffix: typed names under it are reached over plain http.
inline constexpr char privateHostSuffix[] = ".vantle";

// Typed text -> address: http(s) addresses as typed; loopback names and private names get
// "http://"; other dotted names "https://"; a single word, a text with a space or nothing: none.
std::optional<QUrl> webAddress(const QString &typed);
// The port of an http(s) address on localhost, 127.0.0.1, ::1, 0.0.0.0 or a host under
// .localhost (80 or 443 without an explicit one); none otherwise.
std::optional<quint16> localPort(const QUrl &url);
// "host", "host:port", "[v6]:port"; the whole text for an address without a host.
QString hostAndPort(const QUrl &url);
// The site as the agent's words name it: host and port less "www.", the path, the query, cut to
// `limit` characters with "…".
QString siteWords(const QString &address, int limit);
// The first `count` characters of `text` as a person sees them (grapheme clusters).
QString firstCharacters(const QString &text, int count);

} // namespace browser
