// Download names, the cookies an address download carries, the attachment test and the failure
// sentences.

#include "browser/DownloadNames.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {
QUrl url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}

// A session cookie with neither Secure nor SameSite set, so a test adds just the attribute it is
// about. In the list below a leading dot in the domain covers subdomains; no dot means that one
// host.
QNetworkCookie cookie(const char *name, const char *domain, const char *path = "/")
{
    QNetworkCookie c(name, "1");
    c.setDomain(QString::fromUtf8(domain));
    c.setPath(QString::fromUtf8(path));
    return c;
}

// Keeps the cookies' order, so the comparisons below check order as well as members.
QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList out;
    for (const auto &c : cookies)
        out << QString::fromUtf8(c.name());
    return out;
}
} // namespace

TEST(DownloadNames, SafeFileName)
{
    EXPECT_EQ(safeFileName(QStringLiteral("a/b:c.txt")), QStringLiteral("a-b-c.txt"));
    // Outer spaces go first, then leading dots.
    EXPECT_EQ(safeFileName(QStringLiteral(" ..hidden ")), QStringLiteral("hidden"));
    // There is no second trim: removing the dots uncovers a space, and that space stays.
    EXPECT_EQ(safeFileName(QStringLiteral(".. hidden")), QStringLiteral(" hidden"));
    // Nothing is left of a name of dots alone; downloadName below then falls back to the address's
    // name.
    EXPECT_EQ(safeFileName(QStringLiteral("...")), QString());
    EXPECT_EQ(safeFileName(QString(300, QLatin1Char('x'))), QString(200, QLatin1Char('x')));
    // A name cannot pretend to be another: direction marks go, control characters become "-".
    EXPECT_EQ(safeFileName(QStringLiteral("invoice\u202Efdp.exe")), QStringLiteral("invoicefdp.exe"));
    EXPECT_EQ(safeFileName(QStringLiteral("a\nb\tc.txt")), QStringLiteral("a-b-c.txt"));
}

TEST(DownloadNames, ShownAndSavedNames)
{
    EXPECT_EQ(downloadName(url("https://example.com/"), std::nullopt), QStringLiteral("download"));
    // The name is the last path part with its %20 decoded and the query left out.
    EXPECT_EQ(downloadName(url("https://example.com/files/report%201.pdf?x=1"), std::nullopt), QStringLiteral("report 1.pdf"));
    EXPECT_EQ(downloadName(url("data:text/plain,hi"), std::nullopt), QStringLiteral("download"));
    EXPECT_EQ(downloadName(url("data:text/plain,hi"), QStringLiteral("notes.txt")), QStringLiteral("notes.txt"));
    EXPECT_EQ(downloadName(url("https://example.com/a.zip"), QStringLiteral("...")), QStringLiteral("a.zip"));

    // When the header names a file, the first argument wins over the page's name. When it doesn't,
    // the page's name wins, and an empty one counts as none. With no name left, "download" gets
    // the ending for text/csv.
    const DownloadResponse named{200, QStringLiteral("attachment; filename=\"server.csv\""), QStringLiteral("text/csv")};
    const DownloadResponse unnamed{200, QStringLiteral("attachment"), QStringLiteral("text/csv")};
    EXPECT_EQ(downloadFileName(QStringLiteral("server.csv"), named, QStringLiteral("page.csv")), QStringLiteral("server.csv"));
    EXPECT_EQ(downloadFileName(QStringLiteral("server.csv"), unnamed, QStringLiteral("page.csv")), QStringLiteral("page.csv"));
    EXPECT_EQ(downloadFileName(QStringLiteral("server.csv"), unnamed, QString()), QStringLiteral("server.csv"));
    EXPECT_EQ(downloadFileName(QString(), unnamed, std::nullopt), QStringLiteral("download.csv"));

    // The type adds an ending just to a name without one: "paper" becomes "paper.pdf", "paper.bin"
    // stays. An empty response has no type to take an ending from.
    const DownloadResponse pdf{200, QString(), QStringLiteral("application/pdf")};
    EXPECT_EQ(downloadFileName(QStringLiteral("paper"), pdf, std::nullopt), QStringLiteral("paper.pdf"));
    EXPECT_EQ(downloadFileName(QStringLiteral("paper.bin"), pdf, std::nullopt), QStringLiteral("paper.bin"));
    EXPECT_EQ(downloadFileName(QStringLiteral("paper"), DownloadResponse{}, std::nullopt), QStringLiteral("paper"));
}

TEST(DownloadNames, Attachments)
{
    // The header alone is not enough: with these statuses, 204 and 205 among them although they
    // are successes, the response is no attachment.
    for (int status : {204, 205, 302, 404, 500})
        EXPECT_FALSE(isAttachmentResponse({status, QStringLiteral("attachment"), {}}, false)) << status;
    // The word is matched without regard to case or to the space before it.
    EXPECT_TRUE(isAttachmentResponse({200, QStringLiteral(" ATTACHMENT; filename=a"), {}}, true));
    EXPECT_FALSE(isAttachmentResponse({200, QStringLiteral("inline"), {}}, true));
    // With an empty header the flag decides: false makes this an attachment, true does not in the
    // last check. A response without a status is not taken for a failure.
    EXPECT_TRUE(isAttachmentResponse({200, QString(), {}}, false));
    EXPECT_TRUE(isAttachmentResponse({std::nullopt, QStringLiteral("attachment"), {}}, false));
    EXPECT_FALSE(isAttachmentResponse({std::nullopt, QString(), {}}, true));
}

TEST(DownloadNames, Cookies)
{
    // The instant is passed in, so expiry does not depend on the real clock: one cookie ended a
    // second before it, another has sixty seconds left.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    QNetworkCookie strict = cookie("strict", "files.example.com");
    strict.setSameSitePolicy(QNetworkCookie::SameSite::Strict);
    QNetworkCookie secure = cookie("secure", "files.example.com");
    secure.setSecure(true);
    QNetworkCookie expired = cookie("expired", "files.example.com");
    expired.setExpirationDate(now.addSecs(-1));
    QNetworkCookie fresh = cookie("fresh", "files.example.com");
    fresh.setExpirationDate(now.addSecs(60));
    // The order here is the order expected back. "files.example.com" ends in the letters
    // "ample.com" but not at a dot, so the lookalike must be left out.
    const QList<QNetworkCookie> jar{cookie("site", ".example.com"),
                                    cookie("lookalike", ".ample.com"),
                                    cookie("exact", "files.example.com"),
                                    cookie("other", "www.example.com"),
                                    cookie("docs", "files.example.com", "/docs"),
                                    strict,
                                    secure,
                                    expired,
                                    fresh};

    // The page's host is compared without regard to case, so the strict cookie goes along.
    EXPECT_EQ(names(downloadCookies(url("https://files.example.com/docs/a"), jar, QStringLiteral("Files.Example.com"), now)),
              (QStringList{"site", "exact", "docs", "strict", "secure", "fresh"}));
    // Plain http leaves out the secure cookie, a different page host leaves out the strict one,
    // and "/docsx" does not lie under "/docs".
    EXPECT_EQ(names(downloadCookies(url("http://files.example.com/docsx"), jar, QStringLiteral("other.example.com"), now)),
              (QStringList{"site", "exact", "fresh"}));
    // A path equal to the cookie's own matches too. With no page host given, the strict cookie
    // stays behind.
    EXPECT_EQ(names(downloadCookies(url("https://files.example.com/docs"), jar, std::nullopt, now)),
              (QStringList{"site", "exact", "docs", "secure", "fresh"}));
    // The dotted domain also covers the bare host; cookies of files.example.com do not reach up to
    // it.
    EXPECT_EQ(names(downloadCookies(url("https://example.com/"), jar, std::nullopt, now)), QStringList{"site"});
    EXPECT_TRUE(downloadCookies(url("data:text/plain,x"), jar, std::nullopt, now).isEmpty());
}

TEST(DownloadNames, FailureWords)
{
    EXPECT_EQ(statusFailureText(404), QStringLiteral("The server answered 404: not found."));
    EXPECT_TRUE(statusFailureText(599).startsWith(QStringLiteral("The server answered 599: ")));
    EXPECT_EQ(downloadFailureText(QNetworkReply::AuthenticationRequiredError, QStringLiteral("x")),
              QStringLiteral("The server asked to sign in."));
    EXPECT_EQ(downloadFailureText(QNetworkReply::RemoteHostClosedError, QStringLiteral("x")),
              QStringLiteral("The connection was lost."));
    EXPECT_EQ(downloadFailureText(QNetworkReply::HostNotFoundError, QStringLiteral("x")),
              QStringLiteral("Couldn't reach the server."));
    EXPECT_EQ(downloadFailureText(QNetworkReply::TimeoutError, QStringLiteral("x")),
              QStringLiteral("The server took too long to answer."));
    // This error has no sentence of its own and passes the given text on, whereas the errors above
    // replace it.
    EXPECT_EQ(downloadFailureText(QNetworkReply::ContentNotFoundError, QStringLiteral("Own words")), QStringLiteral("Own words"));
}
