// Fence attributes, captions and servers; QR helpers; how links found in agent text may open.

#include "TranscriptTestSupport.h"

#include "chat/transcript/CodeFence.h"
#include "chat/transcript/LinkOpening.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Feeds info strings of fenced code blocks to CodeFence::parse and compares whole results, so a
// stray field fails as well as a wrong one. The parsed fence then meets a list of servers, which
// decides the caption and the match. The QR helpers and linkOpening work on plain text and URLs
// and need no fence. The helper below sets only the name of a server and leaves its other fields
// at their defaults.
Server server(const char *name)
{
    Server s;
    s.name = QString::fromUtf8(name);
    return s;
}

} // namespace

TEST(CodeFence, ParsesLanguageAndAttributes)
{
    // The inner braces fill the fence in the order language, norun flag, norun caption, server,
    // label. The first word that is not a known attribute becomes the language, wherever it
    // stands: "NoRun SERVER=Prod bash" gives bash. Attribute names ignore case, but the value Prod
    // keeps its own. An unknown key such as "title=x" is itself taken as the language, and so is
    // "server" without an equals sign. Of two labels the last one wins, and a quote left open runs
    // to the end.
    const struct {
        std::optional<QString> info;
        CodeFence fence;
    } cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("python norun"), {QStringLiteral("python"), true, std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("sh norun=\"on the build box\""),
         {QStringLiteral("sh"), true, QStringLiteral("on the build box"), std::nullopt, std::nullopt}},
        {QStringLiteral("NoRun SERVER=Prod bash"),
         {QStringLiteral("bash"), true, std::nullopt, QStringLiteral("Prod"), std::nullopt}},
        {QStringLiteral("server= bash"), {QStringLiteral("bash"), false, std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("title=x bash"), {QStringLiteral("title=x"), false, std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("qr label='abc"), {QStringLiteral("qr"), false, std::nullopt, std::nullopt, QStringLiteral("abc")}},
        {QStringLiteral("qr label=\u201CWi-Fi at home\u201D"),
         {QStringLiteral("qr"), false, std::nullopt, std::nullopt, QStringLiteral("Wi-Fi at home")}},
        {QStringLiteral("qr label=\"a b\" label=c"),
         {QStringLiteral("qr"), false, std::nullopt, std::nullopt, QStringLiteral("c")}},
        {QStringLiteral("server"), {QStringLiteral("server"), false, std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("sh norun=\"unclosed caption"),
         {QStringLiteral("sh"), true, QStringLiteral("unclosed caption"), std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeFence::parse(c.info), c.fence) << c.info.value_or(QStringLiteral("none")).toStdString();
}

TEST(CodeFence, CaptionsAndNamedServers)
{
    // "---" is there for the "..." check below: once normalized, both names are empty and would
    // otherwise be equal.
    const QList<Server> servers = {server("---"), server("Build Box"), server("Prod")};
    EXPECT_EQ(CodeFence::parse(QStringLiteral("bash norun")).shownCaption(servers),
              QStringLiteral("Run this on another machine"));
    // The text given with norun goes before the server, even when that server is in the list.
    EXPECT_EQ(CodeFence::parse(QStringLiteral("bash norun=elsewhere server=prod")).shownCaption(servers),
              QStringLiteral("elsewhere"));
    // Only a server missing from the list is named in a caption; "prod" is found as "Prod", so the
    // next line expects none.
    EXPECT_EQ(CodeFence::parse(QStringLiteral("bash server=staging")).shownCaption(servers), QStringLiteral("On staging"));
    EXPECT_EQ(CodeFence::parse(QStringLiteral("bash server=prod")).shownCaption(servers), std::nullopt);
    EXPECT_EQ(CodeFence::parse(QStringLiteral("bash")).shownCaption(servers), std::nullopt);

    // Case, spaces and hyphens drop out, so all three names meet "Build Box" as "buildbox". The
    // third needs its quotes, since an unquoted value would end at the space.
    for (const char *name : {"build-box", "buildbox", "\"BUILD BOX\""}) {
        const auto found = CodeFence::parse(QStringLiteral("sh server=") + QString::fromUtf8(name)).matchingServer(servers);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->id, servers[1].id);
    }
    // A name without letters or digits never matches, not even another such name.
    EXPECT_EQ(CodeFence::parse(QStringLiteral("sh server=...")).matchingServer(servers), std::nullopt);
    // Letters outside ASCII count as letters: the accent stays and only the hyphen goes.
    EXPECT_EQ(CodeFence::normalizedName(QStringLiteral("Caf\u00E9-01")), QStringLiteral("caf\u00E901"));
}

TEST(CodeFence, QrHelpers)
{
    EXPECT_EQ(qrLinkURL(QStringLiteral("  https://example.com/a?b=1 \n")), QUrl(QStringLiteral("https://example.com/a?b=1")));
    // The link has to be the whole text, apart from white space around it.
    EXPECT_EQ(qrLinkURL(QStringLiteral("see https://example.com")), std::nullopt);
    EXPECT_EQ(qrLinkURL(QStringLiteral("JavaScript:alert(1)")), std::nullopt);
    EXPECT_EQ(qrLinkURL(QStringLiteral("mailto:someone@example.com")), QUrl(QStringLiteral("mailto:someone@example.com")));
    EXPECT_EQ(qrLinkURL(QStringLiteral("WIFI:S:home;T:WPA;P:secret;;")), QUrl(QStringLiteral("WIFI:S:home;T:WPA;P:secret;;")));
    EXPECT_EQ(qrLinkURL(QStringLiteral("plain words")), std::nullopt);
    EXPECT_EQ(qrLinkURL(QStringLiteral("vantle://pair/v1/abc")), std::nullopt);

    // The expected numbers are formatted with the same default locale, so the test holds whatever
    // the digit grouping is.
    const QLocale locale;
    EXPECT_EQ(
        qrTooLongMessage(QString(1234, QLatin1Char('x'))),
        QStringLiteral("Too long for a QR code: %1 characters, %2 at most.").arg(locale.toString(1234), locale.toString(1000)));

    EXPECT_EQ(qrImageFileName(QStringLiteral("a/b:c")), QStringLiteral("a b c.png"));
    // Each forbidden character turns into a space, so nothing but blanks is left here and the
    // default name steps in, as for a missing label.
    EXPECT_EQ(qrImageFileName(QStringLiteral("/:*?")), QStringLiteral("QR Code.png"));
    EXPECT_EQ(qrImageFileName(std::nullopt), QStringLiteral("QR Code.png"));
}

TEST(LinkOpening, WebAndMailOpenScriptsAndOwnLinksNever)
{
    // The scheme alone decides in these rows, and its case does not matter. Schemes such as tel
    // and ssh ask first, while a URL without a scheme never opens.
    const struct {
        const char *url;
        LinkOpening opening;
    } cases[] = {
        {"https://example.com", LinkOpening::open},
        {"HTTP://example.com", LinkOpening::open},
        {"mailto:a@b.c", LinkOpening::open},
        {"tel:+123", LinkOpening::confirm},
        {"ssh://host", LinkOpening::confirm},
        {"javascript:alert(1)", LinkOpening::never},
        {"JavaScript:alert(1)", LinkOpening::never},
        {"file:///etc/passwd", LinkOpening::never},
        {"vantle://pair/v1/x", LinkOpening::never},
        {"dornalt://pair/v1/x", LinkOpening::never},
        {"vantle-show-in-files://path?p=/etc", LinkOpening::never},
        {"relative/path", LinkOpening::never},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linkOpening(QUrl(QString::fromUtf8(c.url))), c.opening) << c.url;
}
