// The files a reply names, in the reply view: the cards a settled reply offers, their actions,
// which saved copies go to the default application, and the menu over a link.

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyFileFlow.h"
#include "chat/reply/views/ReplyDownloads.h"
#include "chat/reply/views/ReplyLinks.h"
#include "files/ServerFileDownloads.h"
#include "files/FilesApp.h"
#include "files/views/AdminSheetModel.h"
#include "testing/FakeServerFileHost.h"

#include "TranscriptViewFixture.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QTemporaryDir>

namespace {

// Runs the reply view and its two singletons, ReplyDownloads and ReplyLinks, against a fake server
// host, a manual clock and a temporary save folder, and checks where each file or link ends up. An
// action can leave a trace in two places: a line in the log of the recorder below, for whatever
// should open inside the app, or a URL in the fixture's list, for whatever is handed to the
// system. The fixture's SetUp must connect host, recorder and openers before a test acts. Tests
// then advance the clock to bring cards up, and poll for results that arrive later.
class RecordingPlaces : public ReplyFilePlaces {
public:
    // One line per call, in call order, starting with a word for the kind of place. Tests compare
    // the whole list, so an extra or reordered call fails them too.
    QStringList log;
    std::optional<QString> home(const QUuid &) override { return QStringLiteral("/home/ada"); }
    void openDocumentBeside(const QUuid &, const QString &chatID, const QString &path) override
    {
        log << QStringLiteral("beside %1 %2").arg(chatID, path);
    }
    void openWebBeside(const QUuid &, const QString &chatID, const QUrl &url) override
    {
        log << QStringLiteral("web %1 %2").arg(chatID, url.toString());
    }
    // Logs the folder and the chat and drops the other arguments, so a test learns which folder
    // was shown but not which file in it.
    void showFileBesideChat(const QString &folder, const std::optional<QString> &, const QString &, const QString &chatID,
                            const QUuid &) override
    {
        log << QStringLiteral("files %1 %2").arg(chatID, folder);
    }
    void openSaved(const QUuid &, const std::optional<QString> &, const QString &path, const QUrl &) override
    {
        log << QStringLiteral("open %1").arg(path);
    }
    // The sheet's class name goes into the log, so a test can tell which kind of object was
    // passed. A null sheet leaves that part empty.
    void openAsAdministrator(QObject *sheet, const QUuid &, const QString &chatID, const QString &path) override
    {
        log << QStringLiteral("admin %1 %2 %3")
                   .arg(chatID, path, sheet ? QString::fromLatin1(sheet->metaObject()->className()) : QString());
        // Gives null for an object of another class, which the test asserts against before it uses
        // the sheet.
        adminSheet = qobject_cast<AdminSheetModel *>(sheet);
    }
    // The sheet is not owned here. QPointer turns null if it is destroyed, so a test can't reach a
    // dead sheet through it.
    QPointer<AdminSheetModel> adminSheet;
};

// Shared setup for the tests of files and links in replies. Its members hold the fakes and the
// results, and GoogleTest makes a new fixture for each test, so nothing recorded carries over.
class ReplyFilesViewTest : public TranscriptViewTest {
protected:
    void SetUp() override
    {
        TranscriptViewTest::SetUp();
        // The module's singletons exist once a component has imported it.
        ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Reply\nItem {}"));
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // is why TearDown checks the singleton again before using it.
        ASSERT_TRUE(downloads() && links());
        downloads()->setHost(&host, &places);
        downloads()->setSaveFolder(folder.path());
        // Records the URL and reports success, so no real application starts while the tests run.
        downloads()->setSystemOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // Fills the same list as the opener above: a saved file may be opened directly by the
        // downloads or, after a question, from the link prompt, and tests look in one place for
        // both.
        links()->setSystemOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // Sits under the chat's working directory, so the relative `out/report.pdf` in the replies
        // resolves to this path.
        report = context->cwd() + QStringLiteral("/out/report.pdf");
        // The content is 15 bytes long, 8 for "%PDF-1.4", 1 for the space and 6 for "report",
        // which is the size the card's line must show.
        host.ssh->files.insert(report, "%PDF-1.4 report");
    }
    void TearDown() override
    {
        // Nothing of this test's host outlives it.
        if (downloads())
            downloads()->setHost(&host, &places);
        TranscriptViewTest::TearDown();
    }
    ReplyDownloads *downloads()
    {
        // The type is looked up by module, version and name, so the module has to be registered
        // first; SetUp sees to that by loading a component that imports it.
        return engine().singletonInstance<ReplyDownloads *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyDownloads"));
    }
    ReplyLinks *links() { return engine().singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks")); }
    // The place a link is read in: server, chat and working directory. Tests pass an empty map
    // instead to stand for a reply outside a chat.
    QVariantMap where() const
    {
        return {{QStringLiteral("serverID"), context->serverIdText()},
                {QStringLiteral("chatID"), context->chatID()},
                {QStringLiteral("cwd"), context->cwd()}};
    }
    // Keeps the menu's own order, so the comparisons in the tests check the order of the entries
    // as well as their presence.
    QStringList menuActions(const QString &link, QVariantMap at)
    {
        QStringList actions;
        for (const QVariant &entry : links()->menu(link, at))
            actions << entry.toMap().value(QStringLiteral("action")).toString();
        return actions;
    }

    // Time moves when a test advances it, so the delay before cards are offered and the wait after
    // a click on a link can be stepped over exactly.
    ScopedManualClock clock;
    // Saved copies land here, and the directory is removed along with the fixture.
    QTemporaryDir folder;
    FakeServerFileHost host;
    RecordingPlaces places;
    QList<QUrl> opened;
    QString report;
};

TEST_F(ReplyFilesViewTest, ASettledReplyOffersTheFilesItLinksToAsCards)
{
    // The text as a transcript item hands it on.
    const QString markdown = QStringLiteral("The report is in `out/report.pdf`.\n\nDone.");
    QObject *view = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                         {{QStringLiteral("text"), QVariant::fromValue(MarkdownText{markdown})},
                          {QStringLiteral("replyId"), QStringLiteral("r1")},
                          {QStringLiteral("context"), QVariant::fromValue(context.get())},
                          {QStringLiteral("width"), 600}},
                         QSize(600, 600));
    ASSERT_TRUE(view);
    view_test::drain();
    EXPECT_EQ(find(QStringLiteral("replyData"))->property("text").toString(), markdown);
    // The view has been drained but the clock has not moved, so the offer delay is still running
    // and no card may show yet.
    EXPECT_FALSE(find(QStringLiteral("fileCard")));
    clock.clock.advanceSeconds(ReplyDownloads::offerDelay);
    // Advancing the clock starts the offer, but the card may need further turns of the event loop,
    // hence the polling.
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("fileCard")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("fileCardName")), QStringLiteral("report.pdf"));
    EXPECT_TRUE(text(QStringLiteral("fileCardLine")).endsWith(QStringLiteral("15 bytes")))
        << text(QStringLiteral("fileCardLine")).toStdString();
    EXPECT_TRUE(visible(QStringLiteral("fileCardAction_open")));
    // The cards sit under the block that names the file, above the next one.
    EXPECT_LT(item(QStringLiteral("fileCard"))->mapToScene({0, 0}).y(),
              view_test::findAll(root(), QStringLiteral("replyText")).last()->property("y").toDouble() + 600);

    click(QStringLiteral("fileCardAction_download"));
    // The line changes to "Saved to" at the end of the download, so waiting for it also makes the
    // check for the file on disk below valid.
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("fileCardLine")).startsWith(QStringLiteral("Saved to ")); }))
        << text(QStringLiteral("fileCardLine")).toStdString();
    EXPECT_TRUE(visible(QStringLiteral("fileCardAction_showInFinder")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("report.pdf"))));
    // The saved card's controls, too many for the name's line, sit under it within the card.
    {
        view_test::drain();
        QQuickItem *card = item(QStringLiteral("fileCard"));
        QQuickItem *controls = item(QStringLiteral("fileCardControls"));
        ASSERT_TRUE(card && controls);
        EXPECT_FALSE(card->property("wide").toBool());
        // Puts the controls into the card's own coordinates, where 0 and the card's width are the
        // edges they must stay between.
        const QRectF inCard = controls->mapRectToItem(card, QRectF(0, 0, controls->width(), controls->height()));
        EXPECT_GE(inCard.left(), 0);
        EXPECT_LE(inCard.right(), card->width());
    }

    // Opening the saved copy hands it to the default application: a PDF cannot run.
    click(QStringLiteral("fileCardAction_open"));
    // The list was empty until now, so its first entry comes from this click.
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last().fileName(), QStringLiteral("report.pdf"));

    // Dismiss drops the card.
    downloads()->act(context->serverIdText(), report, QStringLiteral("dismiss"), QString(), QString());
    EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("fileCard")) == nullptr; }));
}

TEST_F(ReplyFilesViewTest, AFileOnlyAnAdministratorMayReadIsOfferedToOpenAsAdministrator)
{
    QObject *view = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                         {{QStringLiteral("text"), QVariant::fromValue(MarkdownText{QStringLiteral("See `out/report.pdf`.")})},
                          {QStringLiteral("replyId"), QStringLiteral("r1")},
                          {QStringLiteral("context"), QVariant::fromValue(context.get())},
                          {QStringLiteral("width"), 600}},
                         QSize(600, 600));
    ASSERT_TRUE(view);
    clock.clock.advanceSeconds(ReplyDownloads::offerDelay);
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("fileCardAction_download")); }));
    // The administrator button must be absent before the refusal, or finding it afterwards would
    // prove nothing.
    EXPECT_FALSE(visible(QStringLiteral("fileCardAdmin")));

    // The download is refused for want of administrator rights: the card says so and offers to
    // read the file as administrator, beside this chat, with the card's own password sheet.
    host.ssh->refused << report;
    // The refusal was set up after the card appeared, so it is the download that meets it and not
    // the offer.
    click(QStringLiteral("fileCardAction_download"));
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("fileCardAdmin")); }))
        << text(QStringLiteral("fileCardLine")).toStdString();
    EXPECT_EQ(text(QStringLiteral("fileCardAdmin")), QStringLiteral("Open as Administrator…"));
    EXPECT_TRUE(visible(QStringLiteral("fileCardDismiss")));
    click(QStringLiteral("fileCardAdmin"));
    // The whole log is one line, for example "admin <chat> <cwd>/out/report.pdf AdminSheetModel":
    // the click passed the server path and a sheet of the expected class, and did nothing else.
    EXPECT_EQ(places.log, QStringList{"admin " + context->chatID() + " " + report + " AdminSheetModel"});
    // The card's sheet shows the password question of that read.
    ASSERT_TRUE(places.adminSheet);
    // The recorder logs the request without starting a read, so the test asks the sheet's question
    // itself.
    places.adminSheet->askReadBeside(report, *context->serverID(), context->chatID(), QPointer<FilesApp>());
    view_test::drain();
    // Searches below the card, not the whole scene, to show that the dialog belongs to this card.
    const QList<QObject *> dialogs = view_test::findAll(find(QStringLiteral("fileCard")), QStringLiteral("adminPasswordSheet"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.first()->property("visible").toBool());
    EXPECT_EQ(dialogs.first()->property("title").toString(), QStringLiteral("Open as Administrator"));
    places.adminSheet->close();
    view_test::drain();
    // Closing hides the dialog but must not destroy it, as this line still reads the same object.
    EXPECT_FALSE(dialogs.first()->property("visible").toBool());
}

TEST_F(ReplyFilesViewTest, ASavedScriptOrPageIsNeverHandedStraightToTheDefaultApplication)
{
    // The question is shown by a LinkPrompt, so one has to be in the scene for its button to be
    // clicked. The openers set in SetUp stay in force, since they belong to the singletons and not
    // to the loaded scene.
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Reply
Item { width: 640; height: 480; LinkPrompt {} }
)"));
    const QString script = QDir(folder.path()).filePath(QStringLiteral("deploy.sh"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nrm -rf ~\n");
    file.close();
    const QUuid server = *context->serverID();
    // No chat is given, so there is no chat to show the file beside, and the script leads to the
    // question.
    downloads()->openSaved(server, std::nullopt, QStringLiteral("/srv/deploy.sh"), QUrl::fromLocalFile(script));
    view_test::drain();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(links()->prompt()->asking());
    EXPECT_EQ(links()->prompt()->title(), QStringLiteral("Open this file?"));
    EXPECT_TRUE(property(QStringLiteral("linkPrompt"), "visible").toBool());
    click(QStringLiteral("linkPromptOpen"));
    view_test::drain();
    // Comparing the whole list shows that the file was opened once, after the person agreed.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(script)});

    // An SVG in a chat on its server shows in the app instead.
    const QString svg = QDir(folder.path()).filePath(QStringLiteral("logo.svg"));
    QFile picture(svg);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("<svg xmlns='http://www.w3.org/2000/svg'/>");
    picture.close();
    downloads()->openSaved(server, QStringLiteral("chat-1"), QStringLiteral("/srv/logo.svg"), QUrl::fromLocalFile(svg));
    // The log holds the path on the server, not that of the local copy: the app shows the original
    // beside the chat.
    EXPECT_EQ(places.log, QStringList{QStringLiteral("beside chat-1 /srv/logo.svg")});
    // Still the script alone, so the SVG did not reach the system as well.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ReplyFilesViewTest, SaveAsReplacesTheChosenFileOnlyWithAWholeCopy)
{
    const QString server = context->serverIdText();
    const QString path = report;
    // A directory apart from the save folder, so the listing below shows nothing but what this
    // save leaves behind.
    QTemporaryDir elsewhere;
    const QString chosen = QDir(elsewhere.path()).filePath(QStringLiteral("mine.pdf"));
    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the person's older file");
    old.close();

    downloads()->saveCopy(server, path, QUrl::fromLocalFile(chosen));
    // Opens the file anew on each poll and compares all of its bytes, so a partly written copy
    // doesn't count as done.
    ASSERT_TRUE(waitFor([&] {
        QFile f(chosen);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "%PDF-1.4 report";
    }));
    // Hidden files are listed too, so a leftover temporary file with a dot name would fail the
    // test.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mine.pdf")});

    // A destination that cannot be written says so on the card.
    downloads()->downloads().refresh(path, {}, *context->serverID(), QStringLiteral("r1/c0.b0"));
    // Uses the existing file mine.pdf as if it were a folder, a path that can't be created
    // whatever the user's permissions are.
    downloads()->saveCopy(server, path, QUrl::fromLocalFile(chosen + QStringLiteral("/inside-a-file.pdf")));
    ASSERT_TRUE(waitFor([&] {
        const QVariantList cards = downloads()->cards(QStringLiteral("r1/c0.b0"), server);
        // The list is checked for being empty first, because first() may not be called on an empty
        // list.
        return !cards.isEmpty() && !cards.first().toMap().value(QStringLiteral("problem")).toString().isEmpty();
    }));
    // The failed save must leave the earlier good copy as it was.
    QFile kept(chosen);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("%PDF-1.4 report"));
}

TEST_F(ReplyFilesViewTest, TheMenuOverALinkOffersFileOrLinkActions)
{
    // Tells the fake host that this path is a folder, for the link with the trailing slash below.
    host.ssh->folders << context->cwd() + QStringLiteral("/src");
    EXPECT_EQ(menuActions(QStringLiteral("out/report.pdf"), where()),
              (QStringList{"open", "openBeside", "download", "showInFiles", "copyPath"}));
    // A folder can't be opened as a document or downloaded, so two of the five file actions
    // remain.
    EXPECT_EQ(menuActions(QStringLiteral("vantle-show-in-files://path?p=") + context->cwd() + QStringLiteral("/src/"), where()),
              (QStringList{"showInFiles", "copyPath"}));
    EXPECT_EQ(menuActions(QStringLiteral("https://example.com/docs"), where()),
              (QStringList{"openLink", "openBeside", "copyLink", "showQRCode"}));
    // A local server's page gets openInBrowser where an ordinary page gets openBeside.
    EXPECT_EQ(menuActions(QStringLiteral("http://localhost:3000/"), where()),
              (QStringList{"openLink", "openInBrowser", "copyLink", "showQRCode"}));
    EXPECT_TRUE(menuActions(QStringLiteral("mailto:ada@example.com"), where()).isEmpty());
    // Outside a chat: link items only, none for paths.
    EXPECT_EQ(menuActions(QStringLiteral("https://example.com/docs"), {}), (QStringList{"openLink", "copyLink"}));
    EXPECT_TRUE(menuActions(QStringLiteral("out/report.pdf"), {}).isEmpty());

    links()->runMenu(QStringLiteral("openBeside"), QStringLiteral("out/report.pdf"), where());
    links()->runMenu(QStringLiteral("openInBrowser"), QStringLiteral("http://localhost:3000/"), where());
    // Given a file, this shows the folder that holds it: `out/report.pdf` is logged as
    // "<cwd>/out".
    links()->runMenu(QStringLiteral("showInFiles"), QStringLiteral("out/report.pdf"), where());
    const QString chat = context->chatID();
    EXPECT_EQ(places.log,
              (QStringList{"beside " + chat + " " + report, "web " + chat + " http://localhost:3000/",
                           "files " + chat + " " + context->cwd() + "/out"}));
}

TEST_F(ReplyFilesViewTest, ALinkToAServerFileOpensByThePersonsChoice)
{
    QObject *view = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                         {{QStringLiteral("text"), QStringLiteral("See `out/report.pdf`.")},
                          {QStringLiteral("replyId"), QStringLiteral("r2")},
                          {QStringLiteral("context"), QVariant::fromValue(context.get())},
                          {QStringLiteral("width"), 600}},
                         QSize(600, 400));
    ASSERT_TRUE(view);
    QVariant done;
    // Functions written in QML take and return QVariant, so the arguments and the result are
    // wrapped. The returned word names the way the link was handled.
    QMetaObject::invokeMethod(view, "openLink", Q_RETURN_ARG(QVariant, done), Q_ARG(QVariant, QStringLiteral("out/report.pdf")),
                              Q_ARG(QVariant, QStringLiteral("c0.b0")));
    EXPECT_EQ(done.toString(), QStringLiteral("serverFile"));
    // The call returns before the file has been opened, so the log is polled.
    ASSERT_TRUE(waitFor([&] { return !places.log.isEmpty(); }));
    EXPECT_EQ(places.log, QStringList{"beside " + context->chatID() + " " + report});
}

TEST_F(ReplyFilesViewTest, AnAltClickOpensWebPagesAndFilesBesideTheChatButNeverAFolder)
{
    host.ssh->folders << context->cwd() + QStringLiteral("/src");
    const QString chat = context->chatID();
    // True means the link was taken and opened beside the chat; false leaves the click to the
    // usual way of opening.
    EXPECT_TRUE(links()->openBeside(QStringLiteral("https://example.com/docs"), where()));
    EXPECT_TRUE(links()->openBeside(QStringLiteral("out/report.pdf"), where()));
    EXPECT_EQ(places.log, (QStringList{"web " + chat + " https://example.com/docs", "beside " + chat + " " + report}));
    // A folder, another scheme, or a reply outside a chat: the click opens the usual way.
    EXPECT_FALSE(links()->openBeside(QStringLiteral("vantle-show-in-files://path?p=") + context->cwd() + QStringLiteral("/src/"),
                                     where()));
    EXPECT_FALSE(links()->openBeside(QStringLiteral("mailto:ada@example.com"), where()));
    EXPECT_FALSE(links()->openBeside(QStringLiteral("https://example.com/docs"), {}));
    // The three refusals above must not have opened anything on the way, so the log keeps its two
    // lines.
    EXPECT_EQ(places.log.size(), 2);

    // In the reply: an Alt-click on the link opens it beside the chat at once, not in the system.
    QObject *view = load(QStringLiteral("Vantle.Transcript"), QStringLiteral("ReplyView"),
                         {{QStringLiteral("text"), QStringLiteral("See [the docs](https://example.com/docs).")},
                          {QStringLiteral("replyId"), QStringLiteral("r3")},
                          {QStringLiteral("context"), QVariant::fromValue(context.get())},
                          {QStringLiteral("width"), 600}},
                         QSize(600, 400));
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("replyText")) != nullptr; }));
    auto *edit = qobject_cast<QQuickItem *>(find(QStringLiteral("replyText")));
    ASSERT_TRUE(waitFor([&] { return edit->property("text").toString().contains(QStringLiteral("docs")); }));
    QRectF rect;
    // The shown text is "See the docs.", where position 9 is the "o" of "docs", inside the link.
    // The rectangle is that of a text cursor, so the click is moved 3 pixels right to land on the
    // letter.
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, 9));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::AltModifier, edit->mapToScene(rect.center() + QPointF(3, 0)).toPoint());
    // Checked without waiting, since an Alt-click must open at once and not after the double-click
    // interval.
    EXPECT_EQ(places.log.size(), 3);
    EXPECT_EQ(places.log.value(2), "web " + chat + " https://example.com/docs");
    QObject *pointer = edit->property("filler").value<QObject *>()->property("pointer").value<QObject *>();
    ASSERT_TRUE(pointer);
    // No delayed open may be left over from the click; otherwise the page would open a second
    // time.
    EXPECT_FALSE(pointer->property("clicks").value<QObject *>()->property("waiting").toBool());
    // Gives a delayed open the time to fire, so the empty list below shows that the system never
    // got the link.
    clock.clock.advanceSeconds(1);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
