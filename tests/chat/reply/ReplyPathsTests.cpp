// Which texts of a reply name server files, and what links point to.

#include "ReplyTestSupport.h"

#include "chat/reply/ReplyLink.h"
#include "chat/reply/ReplyPaths.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of short texts through the path functions and compares each result with a
// written-out one. A link is classified by its target, while inline code and prose are first
// searched for texts that look like files. Relative paths are then joined to a working folder, and
// a leading tilde to a home that may be unknown. Both are passed in as plain strings, so one test
// can mix Windows and Unix forms. The loops print the input on failure, which tells the rows
// apart.
ReplyLink classify(const char *link, const char *cwd, std::optional<QString> home = std::nullopt)
{
    return ReplyLink::classify(QUrl(QString::fromUtf8(link)), QString::fromUtf8(cwd), home);
}

} // namespace

TEST(ReplyPaths, ExtensionsAndSchemes)
{
    // A line reference is cut off before the extension is read, and the result is lower case:
    // src/App.TS:12 gives ts. A name that only starts with a dot, an ending of digits alone and
    // one of twelve characters all give no extension.
    const struct {
        const char *path;
        std::optional<QString> extension;
    } extensions[] = {
        {"src/App.TS:12", QStringLiteral("ts")},
        {"a.tar.gz", QStringLiteral("gz")},
        {"x/y.c#L3-L9", QStringLiteral("c")},
        {".env", std::nullopt},
        {"dir/", std::nullopt},
        {"report.2024", std::nullopt},
        {"a.b12345678901", std::nullopt},
        {"C:\\x\\file.Doc", QStringLiteral("doc")},
    };
    for (const auto &c : extensions)
        EXPECT_EQ(fileExtension(QString::fromUtf8(c.path)), c.extension) << c.path;

    EXPECT_EQ(urlScheme(QStringLiteral("HTTPS://x")), QStringLiteral("https"));
    EXPECT_EQ(urlScheme(QStringLiteral("mailto:someone")), QStringLiteral("mailto"));
    // By URL syntax alone, index.ts and localhost could both be schemes, since dots are allowed in
    // one. Digits after the colon make it a line or a port instead.
    EXPECT_EQ(urlScheme(QStringLiteral("index.ts:42")), std::nullopt);
    EXPECT_EQ(urlScheme(QStringLiteral("localhost:8080")), std::nullopt);
    EXPECT_EQ(urlScheme(QStringLiteral("1http://x")), std::nullopt);
}

TEST(ReplyPaths, ResolvingServerPaths)
{
    // Without a home the tilde path comes back untouched, even its "..". With one, ~/x/../y.txt
    // becomes /home/u/y.txt. Drive paths get a leading slash, and a bare C: becomes the root /C:/.
    // A ".." above the root stays at the root, so /a/../../b.txt:12 ends as /b.txt.
    const std::optional<QString> home = QStringLiteral("/home/u");
    const struct {
        const char *text;
        const char *cwd;
        std::optional<QString> home;
        // Empty when a relative text has no working folder to stand on; a known home does not
        // replace it. A backslash separates folders only if the text, the working folder or the
        // home is a Windows path. With /proj and no home it stays part of the file name.
        std::optional<QString> path;
    } cases[] = {
        {"~/x/../y.txt", "/w", home, QStringLiteral("/home/u/y.txt")},
        {"~/x/../y.txt", "/w", std::nullopt, QStringLiteral("~/x/../y.txt")},
        {"C:\\Users\\me\\a.txt", "", std::nullopt, QStringLiteral("/C:/Users/me/a.txt")},
        {"C:", "", std::nullopt, QStringLiteral("/C:/")},
        {"C:\\", "", std::nullopt, QStringLiteral("/C:/")},
        {"src\\a.txt", "C:\\proj", std::nullopt, QStringLiteral("/C:/proj/src/a.txt")},
        {"src\\a.txt", "/proj", std::nullopt, QStringLiteral("/proj/src\\a.txt")},
        {"a.txt", "~/proj", home, QStringLiteral("/home/u/proj/a.txt")},
        {"a.txt", "", home, std::nullopt},
        {"/a/../../b.txt:12", "/w", home, QStringLiteral("/b.txt")},
        {"docs\\x.md", "/w", QStringLiteral("C:\\Users\\me"), QStringLiteral("/w/docs/x.md")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveServerPath(QString::fromUtf8(c.text), QString::fromUtf8(c.cwd), c.home), c.path) << c.text;
}

TEST(ReplyPaths, ClassifyingLinks)
{
    EXPECT_TRUE(classify("#section", "/w").isNone());
    EXPECT_TRUE(classify("", "/w").isNone());
    EXPECT_EQ(classify("https://example.com/a", "/w"), ReplyLink::web(QUrl(QStringLiteral("https://example.com/a"))));
    EXPECT_EQ(classify("mailto:a@b.c", "/w"), ReplyLink::web(QUrl(QStringLiteral("mailto:a@b.c"))));
    EXPECT_EQ(classify("file:///tmp/a.txt", "/w"), ReplyLink::serverFile(QStringLiteral("/tmp/a.txt")));
    EXPECT_EQ(classify("src/app.ts:42", "/w"), ReplyLink::serverFile(QStringLiteral("/w/src/app.ts")));
    // The query is dropped, and the slash ending the working folder is not doubled.
    EXPECT_EQ(classify("a/b.txt?x=1", "/w/"), ReplyLink::serverFile(QStringLiteral("/w/a/b.txt")));
    EXPECT_EQ(classify("my%20notes.txt", "/w"), ReplyLink::serverFile(QStringLiteral("/w/my notes.txt")));
    EXPECT_TRUE(classify("a.txt", "").isNone());
    // QUrl reads a.ts:12 as scheme a.ts with path 12, so classifying has to recover the file name
    // from both parts. The #L forms arrive as a fragment, which must not be taken for an in-page
    // anchor when a path stands before it.
    for (const char *reference : {"a.ts:12", "a.ts:12:5", "a.ts#L12", "a.ts#L12-L20"})
        EXPECT_EQ(classify(reference, "/w"), ReplyLink::serverFile(QStringLiteral("/w/a.ts"))) << reference;
}

TEST(ReplyPaths, InlineCodeThatNamesFiles)
{
    for (const char *code : {"src/app.ts:42", "report.pdf", "/tmp/a b.txt", "~/notes/plan.txt", "C:\\Users\\a.txt"})
        EXPECT_TRUE(pathLinkURL(QString::fromUtf8(code))) << code;
    // A bare name depends on its extension: report.pdf passes above, notes.md does not. Spaces are
    // accepted in the absolute path above but not in the relative a b/c.txt.
    for (const char *code : {"notes.md", "index.ts:42", "a b/c.txt", "src/", "~/.zshrc", "v1.2", "x=1.txt", "-v.txt",
                             "https://example.com/a.png", "npm:thing.txt", "", "   "})
        EXPECT_FALSE(pathLinkURL(QString::fromUtf8(code))) << code;
    EXPECT_EQ(pathLinkURL(QStringLiteral("/tmp/a b.txt"))->toString(QUrl::FullyEncoded), QStringLiteral("/tmp/a%20b.txt"));
    // Outer spaces are trimmed, but the line number stays in the URL; it is removed when the link
    // is classified.
    EXPECT_EQ(pathLinkURL(QStringLiteral(" src/app.ts:42 "))->toString(QUrl::FullyEncoded), QStringLiteral("src/app.ts:42"));

    // One slash, 1018 letters and four characters of extension make 1023, the longest text here
    // that still gives a link. The assertion stops the test if that sum is changed by mistake.
    const QString longest = QStringLiteral("/") + QString(1018, QLatin1Char('a')) + QStringLiteral(".txt");
    ASSERT_EQ(longest.size(), 1023);
    EXPECT_TRUE(pathLinkURL(longest));
    EXPECT_FALSE(pathLinkURL(longest + QLatin1Char('x')));

    // Folders count here, unlike for pathLinkURL: src/ passes by its closing slash, while src/lib
    // has neither that nor an extension.
    for (const char *code : {"src/", "~", "/etc", "src/app.ts:1"})
        EXPECT_TRUE(isPathLikeCode(QString::fromUtf8(code))) << code;
    for (const char *code : {"/", "src/lib", "C:\\a", "README", "npm run build", "a\\b/", "http://x/"})
        EXPECT_FALSE(isPathLikeCode(QString::fromUtf8(code))) << code;
}

TEST(ReplyPaths, PathsInProse)
{
    // Each range is a start and a length in the QString, not in the UTF-8 bytes, so the text is
    // cut from the same converted string that was searched.
    const auto ranges = [](const char *text) {
        const QString prose = QString::fromUtf8(text);
        QStringList out;
        for (const TextRange &range : pathRanges(prose))
            out << prose.mid(range.start, range.length);
        return out;
    };
    EXPECT_EQ(ranges("See /tmp/out.csv, and /usr/bin/env."), QStringList{QStringLiteral("/tmp/out.csv")});
    EXPECT_EQ(ranges("(/a/b.png)"), QStringList{QStringLiteral("/a/b.png")});
    EXPECT_EQ(ranges("See /tmp/out.csv."), QStringList{QStringLiteral("/tmp/out.csv")});
    // A path must start on its own: one that follows a host and colon, or lies inside a web
    // address, is left alone.
    EXPECT_EQ(ranges("user@host:/srv/out.csv and https://x.org/a.pdf"), QStringList{});
    EXPECT_EQ(ranges("logs in /var/log/build.log and ~/src/a.ts"), QStringList{});
    EXPECT_EQ(ranges("~/Downloads/r.pdf or C:\\Users\\me\\r.docx"),
              (QStringList{QStringLiteral("~/Downloads/r.pdf"), QStringLiteral("C:\\Users\\me\\r.docx")}));
    EXPECT_EQ(ranges("no separators at all.pdf"), QStringList{});
}

TEST(ReplyPaths, CandidatesForARelativeLink)
{
    // The order of the result matters. The folder written as code comes first, then the working
    // folder, then the folder of the file named in prose, so lib/util.ts yields lib/app.ts last.
    // The fenced block adds nothing.
    const QString reply = QStringLiteral(
        "Look in `web/src/`, then at /home/me/proj/lib/util.ts, and open `app.ts`.\n\n```\n/ignored/in/fence/\n```\n");
    EXPECT_EQ(serverPathCandidates(QStringLiteral("app.ts"), reply, QStringLiteral("/home/me/proj"), QStringLiteral("/home/me")),
              (QStringList{QStringLiteral("/home/me/proj/web/src/app.ts"), QStringLiteral("/home/me/proj/app.ts"),
                           QStringLiteral("/home/me/proj/lib/app.ts")}));
    // The link's own position decides which folders come before it.
    const QString later = QStringLiteral("Open `app.ts` from `web/src/`.");
    EXPECT_EQ(serverPathCandidates(QStringLiteral("app.ts"), later, QStringLiteral("/p"), std::nullopt),
              QStringList{QStringLiteral("/p/app.ts")});
    // An absolute path is its own single candidate, less its line number; the folders in the reply
    // are not tried.
    EXPECT_EQ(serverPathCandidates(QStringLiteral("/etc/hosts:3"), later, QStringLiteral("/p"), std::nullopt),
              QStringList{QStringLiteral("/etc/hosts")});
    EXPECT_TRUE(serverPathCandidates(QStringLiteral("https://example.com"), later, QStringLiteral("/p"), std::nullopt).isEmpty());
    // The link's text does not occur in this reply, yet the folder named there still counts. The
    // drive in the working folder makes the backslash a separator.
    EXPECT_EQ(serverPathCandidates(QStringLiteral("a.txt"), QStringLiteral("see `src\\`"), QStringLiteral("C:\\w"), std::nullopt),
              (QStringList{QStringLiteral("/C:/w/src/a.txt"), QStringLiteral("/C:/w/a.txt")}));
}
