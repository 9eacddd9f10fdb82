#pragma once

// The names a site goes by: the name its website data is shown and cleared under, and the base
// domain its hosts share (the agent's navigations are paced by it).

#include <QString>
#include <QUrl>

#include <optional>

namespace browser {

// The host of an http or https address (scheme as written) in lower case, less "www.".
std::optional<QString> websiteName(const std::optional<QUrl> &url);
// The last two labels of the host, or three under a country's second level ("co.uk"); the whole
// host for short names, IPv6 hosts and numeric last labels.
std::optional<QString> baseDomain(const std::optional<QUrl> &url);

} // namespace browser
