#pragma once

// Links in a terminal's text that a Ctrl+click opens: only http, https and mailto addresses go to
// the system; any other scheme is left alone.

#include <QString>
#include <QUrl>

#include <optional>

namespace TerminalLinks {
// The link of a text when the system may open it.
std::optional<QUrl> openable(const QString &text);
// The link in a line of text that covers the character at `column`; none when there is none.
std::optional<QUrl> linkAt(const QString &line, qsizetype column);
} // namespace TerminalLinks
