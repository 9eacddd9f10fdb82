/*
 * Reduces addresses to an exact key, a grouping domain and a shortened form for display. origin()
 * keeps scheme and written port, so http and https on one host differ; siteDomain() drops both and
 * passes non-numeric hosts to registrableDomain(). One shortAddress() splits the address for
 * display, and the other trims that pair, counting graphemes so that a cut doesn't split a visible
 * character.
 */
#include "browser/SiteKeys.h"

#include "browser/BrowserAddress.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace browser {

namespace {

// The text's user-perceived characters.
QStringList siteKeyCharacters(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

} // namespace

std::optional<QString> origin(const std::optional<QUrl> &url)
{
    if (!url || url->scheme().isEmpty())
        return std::nullopt;
    const QString host = url->host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return std::nullopt;
    QString key = url->scheme().toLower() + QStringLiteral("://") + host.toLower();
    // port() is -1 when the address writes none, so even a written default port becomes part of
    // the key.
    if (url->port() >= 0)
        key += QLatin1Char(':') + QString::number(url->port());
    return key;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<QString> siteDomain(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    const bool numeric = std::all_of(host.begin(), host.end(),
                                     [](QChar c) { return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(':'); });
    return numeric ? host : registrableDomain(host);
}

QString registrableDomain(const QString &host)
{
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 3)
        return host;
    static const QStringList second{QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org"),
                                    QStringLiteral("ac"), QStringLiteral("gov"), QStringLiteral("edu")};
    // "a.b.co.uk" keeps three labels, "b.co.uk"; "a.b.example.com" keeps two, "example.com".
    const qsizetype keep = labels.last().size() == 2 && second.contains(labels.at(labels.size() - 2)) ? 3 : 2;
    return labels.mid(labels.size() - keep).join(QLatin1Char('.'));
}

std::pair<QString, QString> shortAddress(const QUrl &url)
{
    QString host = hostAndPort(url);
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    QString rest = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        rest += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    // Tested after the query is added, so "/?q=1" keeps its slash.
    if (rest == QLatin1String("/"))
        rest.clear();
    return {host, rest};
}

QString shortAddress(const QUrl &url, int length)
{
    const auto [host, rest] = shortAddress(url);
    int room = length - int(siteKeyCharacters(host).size());
    // The rest gets at least 12 characters however long the host is, so the result can exceed
    // `length`.
    if (room < 13)
        room = 12;
    const QStringList characters = siteKeyCharacters(rest);
    if (characters.size() <= room)
        return host + rest;
    // About two fifths of the room goes to the end, one character to the ellipsis and what remains
    // to the start: a room of 29 gives 17 + 1 + 11.
    const int tail = (2 * room - 2) / 5;
    const int head = room - 1 - tail;
    return host + characters.mid(0, head).join(QString()) + QStringLiteral("…")
        + characters.mid(characters.size() - tail).join(QString());
}

} // namespace browser
