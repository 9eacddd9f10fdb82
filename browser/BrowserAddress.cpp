/*
 * Reads typed text as a web address and turns addresses back into short display text. Typed text
 * is first tried as a full http(s) address, and only then given a scheme and parsed again. The
 * display side builds on hostAndPort and cuts by what a person sees as one character, not by
 * UTF-16 units.
 */
#include "browser/BrowserAddress.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace browser {

namespace {

bool isWebScheme(const QString &scheme)
{
    const QString lower = scheme.toLower();
    return lower == QLatin1String("http") || lower == QLatin1String("https");
}

// The first `count` characters, and how many there are in all.
QString firstCharactersCounting(const QString &text, int count, int *total)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // Holds for texts shorter than `count`, where no boundary sets it. A count of 2 on "abc" sets
    // it to 2 and ends with seen = 3, so "ab" is returned.
    qsizetype cut = count <= 0 ? 0 : text.size();
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count)
            cut = finder.position();
    }
    *total = seen;
    return seen > count ? text.left(cut) : text;
}

} // namespace

std::optional<QUrl> webAddress(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    const QUrl direct(text, QUrl::StrictMode);
    // "example.com:8080" can parse with "example.com" as its scheme, so the scheme is checked too
    // and such text goes on to the guess below.
    if (direct.isValid() && isWebScheme(direct.scheme()) && !direct.host().isEmpty())
        return direct;

    QString hostPart;
    for (const QString &piece : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QStringList names = piece.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        hostPart = names.isEmpty() ? QString() : names.first();
        break;
    }
    // The IPv6 loopback is matched on the whole text because splitting "[::1]:3000" at colons
    // leaves only "[" as the host part.
    const bool plain = text.startsWith(QLatin1String("localhost")) || text.startsWith(QLatin1String("127.0.0.1"))
        || text.startsWith(QLatin1String("[::1]")) || hostPart.toLower().endsWith(QLatin1String(privateHostSuffix));
    const QUrl url((plain ? QStringLiteral("http://") : QStringLiteral("https://")) + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (!plain && !url.host().contains(QLatin1Char('.')))
        return std::nullopt;
    return url;
}

std::optional<quint16> localPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // An out-of-range port leaves the address invalid (and without a port).
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1") && host != QLatin1String("::1")
        && host != QLatin1String("0.0.0.0") && !host.endsWith(QLatin1String(".localhost")))
        return std::nullopt;
    const int port = url.port();
    // QUrl gives -1 when the address names no port.
    if (port < 0)
        return scheme == QLatin1String("https") ? 443 : 80;
    if (port > 65535)
        return std::nullopt;
    return quint16(port);
}

QString hostAndPort(const QUrl &url)
{
    QString host = url.host();
    if (host.isEmpty())
        return url.toString(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets; without them "::1" and port 3000 would run
    // together as "::1:3000".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() >= 0)
        host += QLatin1Char(':') + QString::number(url.port());
    return host;
}

QString firstCharacters(const QString &text, int count)
{
    int total = 0;
    return firstCharactersCounting(text, count, &total);
}

QString siteWords(const QString &address, int limit)
{
    limit = std::max(limit, 1);
    QString words = address;
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        words = hostAndPort(url);
        if (words.startsWith(QLatin1String("www.")))
            words.remove(0, 4);
        const QString path = url.path(QUrl::FullyDecoded);
        // A lone "/" is left out unless a query follows: "example.com", but "example.com/?q=1".
        if (path.size() > 1 || url.hasQuery())
            words += path;
        const QString query = url.query(QUrl::FullyDecoded);
        if (url.hasQuery() && !query.isEmpty())
            words += QLatin1Char('?') + query;
    }
    int total = 0;
    // One place is kept for the "…": with a limit of 5, "abcdefg" becomes "abcd…", while "abcde"
    // is returned whole.
    const QString cut = firstCharactersCounting(words, limit - 1, &total);
    if (total <= limit)
        return words;
    return cut + QChar(0x2026);
}

} // namespace browser
