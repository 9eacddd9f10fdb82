/*
 * Decides whether a link is offered to another application and how its address is shown. An
 * address passes the scheme checks before the lookup is asked, so refused schemes never reach it,
 * and without an application name there is no offer. The shown text is derived from the stored
 * addresses on request.
 */
#include "browser/ExternalLink.h"

#include "browser/BrowserAddress.h"
#include "core/platform/SchemeHandlers.h"

#include <QStringList>

namespace {

bool isContactScheme(const QString &scheme)
{
    static const QStringList schemes{QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("sms"),
                                     QStringLiteral("facetime"), QStringLiteral("facetime-audio")};
    return schemes.contains(scheme.toLower());
}

// Addresses that never leave for the desktop: local files (a page must not open or run what lies
// on this computer) and this app's own links (a page must not drive the app).
bool isRefusedScheme(const QString &lower)
{
    return lower == QLatin1String("file") || lower == QLatin1String("vantle") || lower.startsWith(QLatin1String("vantle-"));
}

// Undoes percent-encoding; none when an escape is broken or the bytes are no UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%')
            continue;
        if (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes.at(i + 1))) || !std::isxdigit(uchar(bytes.at(i + 2))))
            return std::nullopt;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    const QString out = QString::fromUtf8(decoded);
    // Bytes that are no UTF-8 decode to replacement characters, so encoding again gives different
    // bytes: "%FF" ends here.
    if (out.toUtf8() != decoded)
        return std::nullopt;
    return out;
}

} // namespace

bool ExternalLink::isWebScheme(const QString &scheme)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                     QStringLiteral("blob"), QStringLiteral("data"),  QStringLiteral("javascript")};
    return schemes.contains(scheme.toLower());
}

std::optional<ExternalLink> ExternalLink::appOpening(const QUrl &url, const AppLookup &lookup)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || isWebScheme(scheme) || scheme.startsWith(QLatin1String("x-safari-")) || isRefusedScheme(scheme))
        return std::nullopt;
    // An unset lookup counts as no application claiming the address; calling an empty
    // std::function would throw.
    auto app = lookup ? lookup(url) : std::nullopt;
    if (!app)
        return std::nullopt;
    if (app->endsWith(QLatin1String(".app")))
        app->chop(4);
    // The fresh id makes two offers of the same link unequal, as the comparison covers all fields.
    return ExternalLink{QUuid::createUuid(), url, url, *app};
}

ExternalLink::AppLookup ExternalLink::desktopLookup()
{
    return [](const QUrl &url) { return SchemeHandlers::fromEnvironment().appName(url); };
}

QString ExternalLink::shownAddress() const
{
    if (isContactScheme(url.scheme())) {
        // The query is cut off the encoded form, where an escaped "%3F" can't be mistaken for its
        // start. "tel:%2B123?x=1" gives "%2B123", then "+123"; if decoding fails, the whole
        // address is shown, query included.
        const QString whole = url.toString(QUrl::FullyEncoded);
        QString rest = whole.mid(whole.indexOf(QLatin1Char(':')) + 1);
        const qsizetype query = rest.indexOf(QLatin1Char('?'));
        if (query >= 0)
            rest.truncate(query);
        return percentDecoded(rest).value_or(whole);
    }
    QString text = opens.toString(QUrl::FullyEncoded);
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    return browser::firstCharacters(text, 200);
}
