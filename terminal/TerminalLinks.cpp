/*
 * Finds the web or mail address under a character of a terminal line. linkAt() matches by pattern,
 * trims the match and leaves the final decision to openable().
 */
#include "terminal/TerminalLinks.h"

#include <QRegularExpression>

namespace TerminalLinks {

std::optional<QUrl> openable(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return std::nullopt;
    return url;
}

std::optional<QUrl> linkAt(const QString &line, qsizetype column)
{
    static const QRegularExpression link(QStringLiteral(R"((?:https?://|mailto:)[^\s"'<>]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto matches = link.globalMatch(line);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (column < match.capturedStart() || column >= match.capturedEnd())
            continue;
        QString text = match.captured();
        // Punctuation that closes a sentence is not part of the address. The column was checked
        // against the untrimmed match, so a click on that punctuation still finds the link.
        while (!text.isEmpty() && QStringLiteral(".,;:!?)").contains(text.back()))
            text.chop(1);
        return openable(text);
    }
    return std::nullopt;
}

} // namespace TerminalLinks
