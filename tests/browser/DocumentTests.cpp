// Server documents as shown: what their bytes become, the two-second refresh on the manual clock
// against a fake server file, Markdown cut around picture lines, where links go, and the words of
// the error and can't-show screens, and how pictures and PDFs zoom.

#include "TestSupport.h"
#include "browser/documents/DocumentContent.h"
#include "browser/documents/DocumentLinks.h"
#include "browser/documents/DocumentMarkdown.h"
#include "browser/documents/DocumentScreens.h"
#include "browser/documents/DocumentWatch.h"
#include "browser/documents/DocumentZoom.h"
#include "browser/documents/ImageZoom.h"
#include "browser/documents/PdfZoom.h"
#include "browser/documents/SvgSafety.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using testing_support::drainEvents;
using Shown = DocumentContent::Shown;
using DocKind = BrowserDocuments::Kind;

namespace {

// These kinds pair what a document is shown as with a language. Only the shell kind has a
// language, and DocumentContent::from copies it into the content's language field.
const DocKind markdown{DocKind::Shown::markdown, std::nullopt};
const DocKind image{DocKind::Shown::image, std::nullopt};
const DocKind svg{DocKind::Shown::svg, std::nullopt};
const DocKind pdf{DocKind::Shown::pdf, std::nullopt};
const DocKind shell{DocKind::Shown::text, QStringLiteral("bash")};

// Encodes a real picture in memory, so the image case has bytes that decode. The sides differ, 3
// by 2, so a swapped width and height would fail the size check. The array is declared before the
// buffer because the buffer writes straight into it.
QByteArray png()
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(DocumentContent, BytesBecomeWhatIsShown)
{
    // These two arrays sit on either side of the edge of the zero-byte probe. Index 8191 is the
    // 8192nd byte and still makes the file unsupported; index 8192 is the 8193rd and goes
    // unnoticed, so the file counts as text. They are filled by hand because a QByteArray made
    // from a literal ends at its first zero.
    QByteArray zeroAtLastProbed(8192, 'a');
    zeroAtLastProbed[8191] = '\0';
    QByteArray zeroJustAfter(8200, 'a');
    zeroJustAfter[8192] = '\0';
    struct Case {
        const char *name;
        QByteArray bytes;
        DocKind kind;
        Shown shown;
        QString text;
    };
    // A bad byte is treated differently by kind: Markdown puts U+FFFD in its place, while other
    // text is read again as Latin 1, so the lone byte E9 becomes é. The Markdown literal is split
    // in two because the b would otherwise be taken as another digit of the hex escape. Text stays
    // empty for everything not shown as text or Markdown.
    const Case cases[] = {
        {"markdown", "# Title\n", markdown, Shown::markdown, QStringLiteral("# Title\n")},
        {"markdown, bad UTF-8",
         "a\xff"
         "b",
         markdown, Shown::markdown, QStringLiteral("a\uFFFDb")},
        {"text", "echo hi\n", shell, Shown::text, QStringLiteral("echo hi\n")},
        {"text, Latin 1", "caf\xe9", shell, Shown::text, QStringLiteral("caf\u00e9")},
        {"zero in the first 8192 bytes", zeroAtLastProbed, shell, Shown::unsupported, {}},
        {"zero at byte 8193", zeroJustAfter, shell, Shown::text, QString::fromLatin1(zeroJustAfter)},
        {"not a picture", "no picture here", image, Shown::unsupported, {}},
        {"svg markup as a picture", "<svg xmlns='http://www.w3.org/2000/svg'/>", image, Shown::unsupported, {}},
        {"a PDF named as a picture", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", image, Shown::unsupported, {}},
        {"svg", "<svg/>", svg, Shown::svg, {}},
        {"pdf", "%PDF-1.4", pdf, Shown::pdf, {}},
    };
    for (const auto &c : cases) {
        const auto content = DocumentContent::from(c.bytes, c.kind);
        EXPECT_EQ(content.shown, c.shown) << c.name;
        EXPECT_EQ(content.text, c.text) << c.name;
    }
    // The table compares only shown and text, so the language and the raw bytes kept for an SVG
    // are checked here.
    EXPECT_EQ(DocumentContent::from("x", shell).language, QStringLiteral("bash"));
    EXPECT_EQ(DocumentContent::from("<svg/>", svg).data, QByteArray("<svg/>"));

    const auto picture = DocumentContent::from(png(), image);
    ASSERT_EQ(picture.shown, Shown::image);
    EXPECT_EQ(picture.image.size(), QSize(3, 2));
}

namespace {

// A server file that can be changed, broken and counted.
struct FakeFile {
    // Size first, then modification time; the size matches the five bytes of the text below. The
    // watch compares versions, so a test that changes the bytes must change one of these too, or
    // the new bytes are not fetched.
    BrowserDocuments::Version version{5, 100};
    QByteArray bytes = "hello";
    // Makes both the version request and the copy throw. They count themselves before they throw,
    // so failed attempts show up in the counters as well.
    bool failing = false;
    int versionRequests = 0;
    int copies = 0;
};

class DocumentWatchTest : public ::testing::Test {
protected:
    // Builds a watch over the fake file, starts it and lets the first load finish before
    // returning. Whatever should affect that load (the file, adminBytes, active, an earlier
    // problem) must therefore be set before this call.
    void start(DocKind kind = shell)
    {
        DocumentWatch watch;
        watch.kind = kind;
        // The co_return makes this lambda a coroutine even on the path that throws, so the
        // UserError surfaces where the task is awaited and not at the call. The file is captured
        // as a shared pointer, so the fake lives as long as the callback does.
        watch.version = [f = file]() -> QCoro::Task<BrowserDocuments::Version> {
            ++f->versionRequests;
            if (f->failing)
                throw UserError(QStringLiteral("The server went away."));
            co_return f->version;
        };
        watch.copy = [f = file]() -> QCoro::Task<QByteArray> {
            ++f->copies;
            if (f->failing)
                throw UserError(QStringLiteral("The server went away."));
            co_return f->bytes;
        };
        // This and the active callback read the fixture's fields each time they are called, so a
        // test can flip active while the watch runs. An empty optional means there is no
        // administrator copy and the file is watched as usual.
        watch.adminCopy = [this] { return adminBytes; };
        watch.active = [this] { return active; };
        // An exception_ptr can't be looked into directly, so it is thrown again to find its type.
        // Anything but a UserError becomes a question mark, which would fail the comparison of the
        // problem text.
        watch.describe = [](const std::exception_ptr &e) {
            try {
                std::rethrow_exception(e);
            } catch (const UserError &error) {
                return QStringLiteral("Couldn't reach Box: ") + error.message();
            } catch (...) {
                return QStringLiteral("?");
            }
        };
        watch.changed = [this] { ++changes; };
        handle = startTask("document watch", [watch, s = state](TaskHandle h) { return DocumentWatch::run(watch, s, h); });
        drainEvents();
    }
    // Moving the clock only makes waits due; draining the events lets the woken watch run before
    // the caller checks anything. Tests that want two refreshes call this twice, so the first can
    // finish and wait again before time moves on.
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        drainEvents();
    }
    // Several callbacks hold a pointer to the fixture. Cancelling and then draining lets the task
    // wind down while the fields they read still exist.
    void TearDown() override
    {
        handle.cancel();
        drainEvents();
    }

    // Declared first and so destroyed last: the manual clock stays in place until the handle and
    // the state are gone.
    ScopedManualClock time;
    std::shared_ptr<FakeFile> file = std::make_shared<FakeFile>();
    std::shared_ptr<DocumentState> state = std::make_shared<DocumentState>();
    std::optional<QByteArray> adminBytes;
    bool active = true;
    int changes = 0;
    TaskHandle handle;
};

} // namespace

TEST(DocumentContent, ACodeListingNumbersEachLineOnce)
{
    // A final newline ends its line and doesn't start another, so "one\n" has one number while
    // "one\n\nthree\n" has three, the blank line included. Empty text still gets a 1.
    const std::pair<const char *, const char *> cases[] = {
        {"", "1"},   {"one", "1"},     {"one\n", "1"}, {"one\ntwo", "1\n2"}, {"one\n\nthree\n", "1\n2\n3"},
        {"\n", "1"}, {"\n\n", "1\n2"},
    };
    for (const auto &[text, numbers] : cases)
        EXPECT_EQ(DocumentContent::lineNumbers(QString::fromUtf8(text)), QString::fromUtf8(numbers)) << text;
}

TEST_F(DocumentWatchTest, ShowsTheFileAndFetchesAgainOnlyWhenItChanged)
{
    start();
    ASSERT_TRUE(state->content);
    EXPECT_EQ(state->content->text, QStringLiteral("hello"));
    EXPECT_EQ(file->copies, 1);

    advance(2);
    advance(2);
    // One request from the first load and one for each two-second step. Asking for the version is
    // how the watch learns that no copy is needed.
    EXPECT_EQ(file->versionRequests, 3);
    EXPECT_EQ(file->copies, 1) << "an unchanged file is not copied again";

    // Touched: same size, new modification time.
    file->version.modified = 101;
    file->bytes = "world";
    // At 1.9 seconds after the last check the wait isn't over, so the old text must still be
    // there. The remaining 0.1 completes the two seconds and brings the new version with exactly
    // one more copy.
    advance(1.9);
    EXPECT_EQ(state->content->text, QStringLiteral("hello"));
    advance(0.1);
    EXPECT_EQ(state->content->text, QStringLiteral("world"));
    EXPECT_EQ(file->copies, 2);
    EXPECT_EQ(state->version, file->version);
}

TEST_F(DocumentWatchTest, TheSizeLimitIsTwentyMillionBytes)
{
    // The reported size alone decides here: the fake's bytes are still the short greeting, yet one
    // byte over the limit gives tooLarge without a single copy. The watch goes on afterwards,
    // which is how the shrunken file gets picked up.
    file->version = {DocumentContent::sizeLimit + 1, 1};
    start();
    ASSERT_TRUE(state->content);
    EXPECT_EQ(state->content->shown, Shown::tooLarge);
    EXPECT_EQ(state->content->size, DocumentContent::sizeLimit + 1);
    EXPECT_EQ(file->copies, 0);

    // Shrunk to exactly the limit: fetched at the next check.
    file->version = {DocumentContent::sizeLimit, 2};
    advance(2);
    EXPECT_EQ(state->content->shown, Shown::text);
    EXPECT_EQ(file->copies, 1);
}

TEST_F(DocumentWatchTest, AnInactiveWindowAsksNothingOnceShown)
{
    // Being inactive holds back the refreshes but not the first load. Ten seconds would cover five
    // refreshes, yet the count stays at one; the watch is still alive, so it asks again within two
    // seconds of the window becoming active.
    active = false;
    start();
    ASSERT_TRUE(state->content) << "a first load happens even in an inactive window";
    EXPECT_EQ(file->versionRequests, 1);
    advance(10);
    EXPECT_EQ(file->versionRequests, 1);
    active = true;
    advance(2);
    EXPECT_EQ(file->versionRequests, 2);
}

TEST_F(DocumentWatchTest, AFailureOnFirstLoadIsTheProblemAndEndsTheWatch)
{
    // With nothing on screen to keep, the error goes through describe into the problem and the
    // task ends. The count staying at one after ten more seconds shows that there is no retry.
    file->failing = true;
    start();
    EXPECT_FALSE(state->content);
    EXPECT_EQ(state->problem, QStringLiteral("Couldn't reach Box: The server went away."));
    EXPECT_TRUE(handle.isFinished());
    advance(10);
    EXPECT_EQ(file->versionRequests, 1);
}

TEST_F(DocumentWatchTest, AFailureWhileShownKeepsTheContentAndTriesAgain)
{
    start();
    file->failing = true;
    advance(2);
    advance(2);
    // The first load plus two failed refreshes: a failure neither ends the watch nor changes its
    // pace. The problem stays unset, so the old text remains on show until the file can be reached
    // and its version differs.
    EXPECT_EQ(file->versionRequests, 3);
    EXPECT_EQ(state->content->text, QStringLiteral("hello"));
    EXPECT_FALSE(state->problem);

    file->failing = false;
    file->version.size = 3;
    file->bytes = "new";
    advance(2);
    EXPECT_EQ(state->content->text, QStringLiteral("new"));
}

TEST_F(DocumentWatchTest, AnAdministratorCopyIsShownAndNotWatched)
{
    adminBytes = QByteArray("secret");
    // A problem left from an earlier attempt is put in place first, to show that the
    // administrator's bytes clear it. Those bytes replace both the version request and the copy,
    // so both counters stay at zero.
    state->problem = QStringLiteral("Permission denied: only an administrator can open x");
    start();
    EXPECT_EQ(state->content->text, QStringLiteral("secret"));
    EXPECT_FALSE(state->problem);
    advance(10);
    EXPECT_EQ(file->versionRequests, 0);
    EXPECT_EQ(file->copies, 0);
}

TEST_F(DocumentWatchTest, CancellingStopsTheRefresh)
{
    start();
    handle.cancel();
    advance(10);
    // The one request is the first load's. Without the cancel, ten seconds would have brought
    // more.
    EXPECT_EQ(file->versionRequests, 1);
}

TEST(DocumentMarkdown, PictureLinesStandApartFromTheText)
{
    using P = DocumentMarkdown::Part;
    // These helpers fill in every field of the expected part, leaving the ones its kind doesn't
    // use empty, so a stray source or alt text would be seen.
    const auto md = [](const char *t) { return P{P::Kind::markdown, QString::fromUtf8(t), {}, {}}; };
    const auto pic = [](const char *source, const char *alt) {
        return P{P::Kind::image, {}, QString::fromUtf8(source), QString::fromUtf8(alt)};
    };
    struct Case {
        const char *text;
        QList<P> parts;
    };
    // A line becomes a picture only if nothing but white space surrounds the picture, its address
    // has no bare space, and it isn't inside a code fence, closed or not. A title is dropped. The
    // newline next to a picture line goes with the cut, so "Intro\n" becomes "Intro", but a
    // carriage return before it stays in the text. Blank lines between pictures make no part of
    // their own.
    const Case cases[] = {
        {"![Diagram](img/arch.png)", {pic("img/arch.png", "Diagram")}},
        {"  \t![Diagram](img/arch.png)   ", {pic("img/arch.png", "Diagram")}},
        {"![Diagram](img/arch.png \"The title\")", {pic("img/arch.png", "Diagram")}},
        {"![](a.png)", {pic("a.png", "")}},
        {"See ![x](a.png) here", {md("See ![x](a.png) here")}},
        {"![x](my file.png)", {md("![x](my file.png)")}},
        {"```\n![x](a.png)\n```", {md("```\n![x](a.png)\n```")}},
        {"```sh\nrun\n![x](a.png)", {md("```sh\nrun\n![x](a.png)")}},
        {"![a](1.png)\n\n  \n![b](2.png)", {pic("1.png", "a"), pic("2.png", "b")}},
        {"\n\n\n", {}},
        {"Intro\n![a](1.png)\nOutro\n", {md("Intro"), pic("1.png", "a"), md("Outro\n")}},
        {"Intro\r\n![a](1.png)\r\nOutro", {md("Intro\r"), pic("1.png", "a"), md("Outro")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentMarkdown::parts(QString::fromUtf8(c.text)), c.parts) << c.text;
}

TEST(DocumentLinks, LinksGoWhereTheirKindSays)
{
    using D = DocumentLinks::Decision;
    // The caller supplies these two rules: which addresses count as local, and which schemes may
    // go to the desktop once the person has confirmed.
    const auto local = [](const QUrl &url) { return url.host() == QLatin1String("127.0.0.1"); };
    const auto offered = [](const QUrl &url) {
        const QString s = url.scheme().toLower();
        return s == QLatin1String("mailto") || s == QLatin1String("tel");
    };
    const QString doc = QStringLiteral("/srv/docs/readme.md");
    struct Case {
        const char *link;
        bool fromChat;
        D expected;
    };
    const QUrl site(QStringLiteral("https://example.org/a"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:8080/"));
    // An expected decision holds its kind, the address for the desktop and the item to open; empty
    // braces are the default decision. The same web address goes to the desktop from a document
    // but opens here from a chat, while a local one opens here even from a document. Relative
    // paths start at the document's folder: from /srv/docs, ../My%20Notes.md#top becomes /srv/My
    // Notes.md, with the escape decoded and the fragment dropped.
    const Case cases[] = {
        {"#install", false, {}},
        {"?q=1", true, {}},
        {"mailto:a@example.org", false, {D::Kind::confirmDesktop, QUrl(QStringLiteral("mailto:a@example.org")), {}}},
        {"tel:+15551234", true, {D::Kind::confirmDesktop, QUrl(QStringLiteral("tel:+15551234")), {}}},
        {"file:///etc/passwd", false, {}},
        {"vantle://open", true, {}},
        {"javascript:alert(1)", true, {}},
        {"https://example.org/a", false, {D::Kind::desktop, site, {}}},
        {"HTTPS://example.org/a",
         true,
         {D::Kind::open, {}, BrowserItem::Kind::web(QUrl(QStringLiteral("HTTPS://example.org/a")))}},
        {"http://127.0.0.1:8080/", false, {D::Kind::open, {}, BrowserItem::Kind::web(loopback)}},
        {"other.md", false, {D::Kind::open, {}, BrowserItem::Kind::document(QStringLiteral("/srv/docs/other.md"))}},
        {"../My%20Notes.md#top", true, {D::Kind::open, {}, BrowserItem::Kind::document(QStringLiteral("/srv/My Notes.md"))}},
        {"/etc/hosts", false, {D::Kind::open, {}, BrowserItem::Kind::document(QStringLiteral("/etc/hosts"))}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentLinks::decide(QUrl(QString::fromUtf8(c.link)), doc, c.fromChat, local, offered), c.expected) << c.link;
}

TEST(DocumentScreens, ProblemAndCantShowWords)
{
    struct Case {
        const char *problem, *shown;
        bool admin;
    };
    // The need for an administrator is read from the wording alone, wherever in the sentence it
    // stands. Such a problem gets a capital and a closing full stop, unless it already ends in
    // punctuation as the second one does; other problems are shown untouched.
    const Case cases[] = {
        {"permission denied: only an administrator can open notes", "Permission denied: only an administrator can open notes.",
         true},
        {"only an administrator can open this!", "Only an administrator can open this!", true},
        {"connection lost", "connection lost", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DocumentScreens::problemText(QString::fromUtf8(c.problem)), QString::fromUtf8(c.shown)) << c.problem;
        EXPECT_EQ(DocumentScreens::needsAdministrator(QString::fromUtf8(c.problem)), c.admin) << c.problem;
    }
    // Sizes are told in decimal megabytes: 25,000,000 bytes read as 25 MB, where units of
    // 1,048,576 would give about 24. A default DocumentContent takes the wording for an
    // unsupported file.
    EXPECT_EQ(DocumentScreens::cantShowDescription(QStringLiteral("big.log"), DocumentContent::tooLargeFile(25'000'000)),
              QStringLiteral("big.log is 25 MB, too large to show here."));
    EXPECT_EQ(DocumentScreens::cantShowDescription(QStringLiteral("a.bin"), DocumentContent{}),
              QStringLiteral("a.bin isn't text, an image or a PDF."));
    EXPECT_EQ(DocumentScreens::problemTitle(QStringLiteral("a.md")), QStringLiteral("Couldn't open a.md"));
}

TEST(SvgSafety, DrawsNothingFromOutsideThePicture)
{
    // The raw string needs its own delimiter because the markup contains a bracket followed by a
    // quote, as in url(#g)", which would end a plain one. The picture covers each way a link can
    // be written here: both href forms, a style attribute and an @import. Embedded data and
    // references within the picture must survive.
    const QByteArray picture = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
  <defs><linearGradient id="g"/></defs>
  <image xlink:href="/etc/passwd" width="5" height="5"/>
  <image href="file:///home/me/secret.png"/>
  <image href="https://example.org/track.png"/>
  <image href="data:image/png;base64,AAAA"/>
  <use xlink:href="#g"/>
  <rect fill="url(#g)" width="1" height="1"/>
  <rect style="fill:url(/tmp/x.svg#a)" width="1" height="1"/>
  <style>@import url(/etc/style.css);</style>
</svg>)svg";
    const QString safe = QString::fromUtf8(SvgSafety::withoutOutsideLinks(picture));
    for (const char *gone : {"/etc/passwd", "secret.png", "example.org", "/tmp/x.svg", "/etc/style.css"})
        EXPECT_FALSE(safe.contains(QLatin1String(gone))) << gone;
    for (const char *kept : {"data:image/png;base64,AAAA", "#g", "url(#g)", "<rect", "width=\"10\""})
        EXPECT_TRUE(safe.contains(QLatin1String(kept))) << kept;

    const QByteArray entities = R"svg(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<svg xmlns="http://www.w3.org/2000/svg"><text>&x;</text></svg>)svg";
    // An entity that names a file must not be replaced by that file's contents; a Unix password
    // file normally has a line starting with root:. Markup that isn't well formed gives an empty
    // result and not a partly filtered one.
    EXPECT_FALSE(SvgSafety::withoutOutsideLinks(entities).contains("root:"));
    EXPECT_TRUE(SvgSafety::withoutOutsideLinks("<svg><unclosed></svg>").isEmpty());
}

TEST(DocumentZoomSteps, LadderStepsWithItsToleranceAndEnds)
{
    struct Case {
        double from, up, down;
    };
    // A scale within a small tolerance of a step counts as being on it: 0.9995 goes up to 1.15,
    // but 0.998 is far enough off to go to 1.0 first. At the ends the scale stays put, and 0.4,
    // already under the lowest step, isn't raised to 0.5 by stepping down.
    const Case cases[] = {
        {1.0, 1.15, 0.85},    {3.0, 3.0, 2.5},    {0.5, 0.67, 0.5},     {1.1, 1.15, 1.0},
        {0.9995, 1.15, 0.85}, {0.998, 1.0, 0.85}, {1.0005, 1.15, 0.85}, {0.4, 0.5, 0.4},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(DocumentZoom::nextStepAbove(c.from), c.up) << c.from;
        EXPECT_DOUBLE_EQ(DocumentZoom::nextStepBelow(c.from), c.down) << c.from;
    }
}

TEST(DocumentZoomSteps, TheStoredTextZoomFallsBackToNormalSize)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_DOUBLE_EQ(DocumentZoom::textZoom(defaults), 1.0);
    DocumentZoom::setTextZoom(defaults, 1.25);
    EXPECT_DOUBLE_EQ(DocumentZoom::textZoom(defaults), 1.25);
    // Written straight to the stored setting, not through setTextZoom, because the check being
    // tested is the one made on reading.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        defaults.setDouble(QStringLiteral("document.textZoom"), bad);
        EXPECT_DOUBLE_EQ(DocumentZoom::textZoom(defaults), 1.0) << bad;
    }
}

namespace {
// The view is set before the picture, so that show already has a size to fit the picture into.
ImageZoom shownIn(QSizeF picture, QSizeF view)
{
    ImageZoom zoom;
    zoom.resize(view);
    zoom.show(picture);
    return zoom;
}
} // namespace

TEST(ImageZooming, OpensFittedWithinItsMarginAndNeverEnlarged)
{
    struct Case {
        QSizeF picture, view;
        double fit;
    };
    // Fitting takes 32 off the view's width and height, so 1032 x 832 leaves 1000 x 800. A view 20
    // wide would leave less than nothing, so one point is used instead, which gives 1/200 for a
    // picture 200 wide. The fit is also the smallest scale allowed.
    const Case cases[] = {
        {{4000, 3000}, {1032, 832}, 0.25},  // the smaller of 1000/4000 and 800/3000
        {{100, 100}, {1000, 800}, 1.0},     // fitting never enlarges
        {{200, 100}, {20, 500}, 1.0 / 200}, // a pane narrower than the margins still has a point
        {{0, 50}, {500, 500}, 1.0},         // a side of zero
    };
    for (const Case &c : cases) {
        const ImageZoom zoom = shownIn(c.picture, c.view);
        EXPECT_DOUBLE_EQ(zoom.fitScale(), c.fit) << c.picture.width();
        EXPECT_DOUBLE_EQ(zoom.magnification(), c.fit) << c.picture.width();
        EXPECT_DOUBLE_EQ(zoom.minimum(), c.fit) << c.picture.width();
        EXPECT_DOUBLE_EQ(zoom.maximum(), 8.0) << c.picture.width();
        EXPECT_TRUE(zoom.atFit());
    }
    // Zero by zero leaves the limits as they were.
    ImageZoom empty = shownIn({400, 400}, {232, 232});
    empty.show({0, 0});
    EXPECT_DOUBLE_EQ(empty.minimum(), 0.5);
}

TEST(ImageZooming, CommandsStayWithinTheFitAndEightTimes)
{
    ImageZoom zoom = shownIn({4000, 3000}, {1032, 832});
    zoom.zoomIn();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.25 * 1.25);
    EXPECT_FALSE(zoom.atFit());
    zoom.zoomOut();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.25);
    EXPECT_TRUE(zoom.atFit()) << "ending at the fit scale is fitted again";
    zoom.zoomOut();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.25);
    // More steps than needed: 0.25 times 1.25 twenty times over would be about 21.7, so the result
    // shows the limit at work.
    for (int i = 0; i < 20; ++i)
        zoom.zoomIn();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 8.0);
    zoom.actualSize();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 1.0);
    zoom.fit();
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.25);
    EXPECT_TRUE(zoom.atFit());

    // A pinch goes where it is taken, within the limits, and fits again when it ends at the fit.
    zoom.magnify(20);
    EXPECT_DOUBLE_EQ(zoom.magnification(), 8.0);
    // A hair above the fit, as a pinch may well end. endMagnify allows for the difference and
    // returns to fitted mode, so later resizes refit the picture.
    zoom.magnify(0.2500001);
    zoom.endMagnify();
    EXPECT_TRUE(zoom.atFit());
}

TEST(ImageZooming, DoubleClickTogglesBetweenTheFitAndACloserLook)
{
    // This picture already fits at actual size, so going to 1.0 would change nothing and the
    // closer look is 2.5 times. The large one fits at 0.25, so for it actual size is the closer
    // look.
    ImageZoom small = shownIn({100, 100}, {1000, 800});
    small.toggle();
    EXPECT_DOUBLE_EQ(small.magnification(), 2.5);
    EXPECT_FALSE(small.atFit());
    small.toggle();
    EXPECT_DOUBLE_EQ(small.magnification(), 1.0);
    EXPECT_TRUE(small.atFit());

    ImageZoom large = shownIn({4000, 3000}, {1032, 832});
    large.toggle();
    EXPECT_DOUBLE_EQ(large.magnification(), 1.0);
    large.toggle();
    EXPECT_DOUBLE_EQ(large.magnification(), 0.25);
}

TEST(ImageZooming, ResizesRefitOnlyWhileFitted)
{
    ImageZoom zoom = shownIn({4000, 3000}, {1032, 832});
    zoom.actualSize();
    zoom.resize({2032, 1632});
    EXPECT_DOUBLE_EQ(zoom.magnification(), 1.0) << "the person's zoom stays";
    // The limits follow the view even while the zoom doesn't: the new fit is the smaller of
    // 2000/4000 and 1600/3000.
    EXPECT_DOUBLE_EQ(zoom.minimum(), 0.5);
    zoom.fit();
    zoom.resize({1032, 832});
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.25);

    // Another picture of the same size keeps the zoom and its mode; another size fits again.
    zoom.actualSize();
    zoom.show({4000, 3000});
    EXPECT_DOUBLE_EQ(zoom.magnification(), 1.0);
    EXPECT_FALSE(zoom.atFit());
    zoom.show({2000, 1500});
    EXPECT_DOUBLE_EQ(zoom.magnification(), 0.5);
    EXPECT_TRUE(zoom.atFit());
}

TEST(ImageZooming, ThePointZoomedAboutStaysOverTheSameSpot)
{
    struct Case {
        QPointF scroll, anchor;
        double from, to;
        QSizeF picture, view;
        QPointF expected;
    };
    // The picture's size is given at scale 1, and the anchor is a point in the view. In the second
    // case the picture is drawn 500 x 400 and centred, with margins of 250 and 200. The anchor
    // (400, 300) is thus 150 and 100 into it, which is (600, 400) at scale 1, and taking the
    // anchor away leaves a scroll of (200, 100).
    const Case cases[] = {
        // The middle of a 1000 x 800 view over a picture drawn at 2000 x 1600, doubled.
        {{500, 400}, {500, 400}, 1, 2, {2000, 1600}, {1000, 800}, {1500, 1200}},
        // From a picture smaller than the view (centred in it) to one larger: the clicked spot
        // of the picture stays under the pointer.
        {{0, 0}, {400, 300}, 0.25, 1, {2000, 1600}, {1000, 800}, {200, 100}},
        // Never past the picture's ends.
        {{0, 0}, {0, 0}, 1, 2, {2000, 1600}, {1000, 800}, {0, 0}},
        {{1000, 800}, {1000, 800}, 1, 2, {2000, 1600}, {1000, 800}, {3000, 2400}},
        // Smaller than the view after the change: nothing to scroll.
        {{300, 300}, {500, 400}, 1, 0.25, {2000, 1600}, {1000, 800}, {0, 0}},
    };
    for (const Case &c : cases) {
        const QPointF moved = ImageZoom::scrollAbout(c.scroll, c.anchor, c.from, c.to, c.picture, c.view);
        EXPECT_DOUBLE_EQ(moved.x(), c.expected.x()) << c.anchor.x() << " " << c.to;
        EXPECT_DOUBLE_EQ(moved.y(), c.expected.y()) << c.anchor.y() << " " << c.to;
    }
}

TEST(PdfZooming, FitsTheWidthUntilZoomedAndAgainOnFit)
{
    PdfZoom zoom;
    zoom.setFitScale(0.8);
    EXPECT_TRUE(zoom.autoScale());
    EXPECT_DOUBLE_EQ(zoom.scale(), 0.8);
    zoom.zoomIn();
    EXPECT_FALSE(zoom.autoScale());
    EXPECT_DOUBLE_EQ(zoom.scale(), 1.0) << "a step from the scale shown";
    // The new fit scale is remembered though not applied, which is why fit goes to 0.5 further
    // down and not back to 0.8.
    zoom.setFitScale(0.5);
    EXPECT_DOUBLE_EQ(zoom.scale(), 1.0) << "a resize leaves the person's scale";
    zoom.zoomOut();
    EXPECT_DOUBLE_EQ(zoom.scale(), 0.8);
    zoom.fit();
    EXPECT_TRUE(zoom.autoScale());
    EXPECT_DOUBLE_EQ(zoom.scale(), 0.5);
    zoom.actualSize();
    EXPECT_FALSE(zoom.autoScale());
    EXPECT_DOUBLE_EQ(zoom.scale(), 1.0);
    for (int i = 0; i < 20; ++i)
        zoom.zoomIn();
    EXPECT_DOUBLE_EQ(zoom.scale(), PdfZoom::largest);
    // More steps than on the way up, since these start from the largest scale and have to pass 1.0
    // to reach the smallest.
    for (int i = 0; i < 40; ++i)
        zoom.zoomOut();
    EXPECT_DOUBLE_EQ(zoom.scale(), PdfZoom::smallest);
}
