/*
 * Turns what a page, an address and a response say about a download into the decisions and texts
 * around it. A candidate name, whether from the page, the address or the engine, is cleaned before
 * use, and a fixed "download" stands in when nothing is left of it. The other functions pick
 * cookies by domain, path, same-site policy, security and expiry, tell a file from a page, and
 * word failures. Nothing is kept between calls except the constant phrase table, so the order of
 * calls doesn't matter.
 */
#include "browser/DownloadNames.h"

#include "browser/BrowserAddress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace browser {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadNames", text);
}

// Covers the single direction marks as well as the embedding, override and isolate ranges. With
// U+202E kept, "invoice", the mark and "fdp.exe" would be displayed as "invoiceexe.pdf".
bool turnsDirection(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool hasExtension(const QString &name)
{
    return !QFileInfo(name).suffix().isEmpty();
}

} // namespace

QString safeFileName(const QString &name)
{
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        if (turnsDirection(c.unicode()))
            continue;
        text += c == QLatin1Char('/') || c == QLatin1Char(':') || c.category() == QChar::Other_Control ? QLatin1Char('-') : c;
    }
    // Trimming comes before the dot count, so dots behind leading spaces are found too: "  ..a/b"
    // has become "  ..a-b" here and ends as "a-b". A name of nothing but dots ends empty, which
    // callers must handle.
    text = text.trimmed();
    qsizetype dots = 0;
    while (dots < text.size() && text.at(dots) == QLatin1Char('.'))
        ++dots;
    text.remove(0, dots);
    return firstCharacters(text, 200);
}

QString downloadName(const QUrl &url, const std::optional<QString> &named)
{
    if (named) {
        const QString name = safeFileName(*named);
        // A page name such as "..." is empty once cleaned, so the address still gets its turn.
        if (!name.isEmpty())
            return name;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString last = url.fileName(QUrl::FullyDecoded);
        if (!last.isEmpty() && last != QLatin1String("/")) {
            const QString name = safeFileName(last);
            if (!name.isEmpty())
                return name;
        }
    }
    return QStringLiteral("download");
}

QString downloadFileName(const QString &suggested, const DownloadResponse &response, const std::optional<QString> &named)
{
    // The header counts only with an HTTP status. The search for "filename" also finds the
    // "filename*=" form; in both cases the server has named the file and the page's name loses.
    const QString disposition = response.status ? response.contentDisposition : QString();
    QString candidate = suggested;
    if (!disposition.contains(QLatin1String("filename"), Qt::CaseInsensitive) && named && !named->isEmpty())
        candidate = *named;
    QString name = safeFileName(candidate);
    if (name.isEmpty())
        name = QStringLiteral("download");
    // The extension is judged on the cleaned name: "report" served as application/pdf becomes
    // "report.pdf", while "report.txt" stays as it is, whatever the type. A MIME type the database
    // doesn't know adds nothing.
    if (hasExtension(name) || response.mimeType.isEmpty())
        return name;
    const QMimeType type = QMimeDatabase().mimeTypeForName(response.mimeType);
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

QList<QNetworkCookie> downloadCookies(const QUrl &url, const QList<QNetworkCookie> &cookies,
                                      const std::optional<QString> &pageHost, const QDateTime &now)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const bool secure = url.scheme().toLower() == QLatin1String("https");

    QList<QNetworkCookie> out;
    for (const auto &cookie : cookies) {
        // A leading dot means the domain and its subdomains: ".example.org" fits "example.org" and
        // "a.example.org", but not "badexample.org", as the dot stays part of the suffix test.
        // Without the dot only the exact host fits.
        const QString domain = cookie.domain().toLower();
        const bool domainMatch = domain.startsWith(QLatin1Char('.')) ? host == domain.mid(1) || host.endsWith(domain)
                                                                     : host == domain;
        QString cookiePath = cookie.path();
        if (cookiePath.isEmpty())
            cookiePath = QStringLiteral("/");
        // Ending the prefix in a slash keeps the match to whole path segments: "/docs" covers
        // "/docs" and "/docs/a" but not "/docsearch".
        const QString prefix = cookiePath.endsWith(QLatin1Char('/')) ? cookiePath : cookiePath + QLatin1Char('/');
        const bool pathMatch = cookiePath == path || path.startsWith(prefix);
        // A strict cookie goes along only if the page's host is known and equals the download's;
        // without a page host it stays behind.
        const bool sameSite = cookie.sameSitePolicy() != QNetworkCookie::SameSite::Strict
            || (pageHost && pageHost->toLower() == host);
        const bool secureMatch = !cookie.isSecure() || secure;
        // Session cookies carry no expiry date to compare, so they are asked about first.
        const bool fresh = cookie.isSessionCookie() || cookie.expirationDate() > now;
        if (domainMatch && pathMatch && sameSite && secureMatch && fresh)
            out << cookie;
    }
    return out;
}

bool isAttachmentResponse(const DownloadResponse &response, bool canShow)
{
    if (response.status) {
        const int status = *response.status;
        // Error answers and the two success codes without a body are no files, even if the page
        // can't show their type. A response without a status skips this block and is judged by
        // canShow alone.
        if (status < 200 || status > 299 || status == 204 || status == 205)
            return false;
        if (response.contentDisposition.trimmed().toLower().startsWith(QLatin1String("attachment")))
            return true;
    }
    return !canShow;
}

QString statusFailureText(int status)
{
    // Holds untranslated text, since the table is built once; the translation happens at each
    // lookup.
    static const QHash<int, const char *> phrases{{400, "bad request"},
                                                  {401, "unauthorized"},
                                                  {402, "payment required"},
                                                  {403, "forbidden"},
                                                  {404, "not found"},
                                                  {405, "method not allowed"},
                                                  {406, "unacceptable"},
                                                  {407, "proxy authentication required"},
                                                  {408, "request timed out"},
                                                  {409, "conflict"},
                                                  {410, "no longer exists"},
                                                  {411, "length required"},
                                                  {412, "precondition failed"},
                                                  {413, "request too large"},
                                                  {414, "requested URL too long"},
                                                  {415, "unsupported media type"},
                                                  {416, "requested range not satisfiable"},
                                                  {417, "expectation failed"},
                                                  {429, "too many requests"},
                                                  {500, "internal server error"},
                                                  {501, "unimplemented"},
                                                  {502, "bad gateway"},
                                                  {503, "service unavailable"},
                                                  {504, "gateway timed out"},
                                                  {505, "unsupported version"},
                                                  {200, "no error"},
                                                  {204, "no content"},
                                                  {301, "moved permanently"},
                                                  {302, "found"},
                                                  {304, "not modified"}};
    QString phrase;
    // The exact code wins over its range: 404 gives "not found", while 418, absent from the table,
    // gives "client error".
    if (const auto found = phrases.constFind(status); found != phrases.cend())
        phrase = tr(*found);
    else if (status >= 100 && status < 200)
        phrase = tr("informational");
    else if (status >= 200 && status < 300)
        phrase = tr("success");
    else if (status >= 300 && status < 400)
        phrase = tr("redirected");
    else if (status >= 400 && status < 500)
        phrase = tr("client error");
    else if (status >= 500 && status < 600)
        phrase = tr("server error");
    else
        phrase = tr("server error");
    return tr("The server answered %1: %2.").arg(QString::number(status), phrase);
}

QString downloadFailureText(QNetworkReply::NetworkError error, const QString &description)
{
    switch (error) {
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return tr("The server asked to sign in.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return tr("The connection was lost.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return tr("Couldn't reach the server.");
    case QNetworkReply::TimeoutError:
        return tr("The server took too long to answer.");
    default:
        return description;
    }
}

} // namespace browser
