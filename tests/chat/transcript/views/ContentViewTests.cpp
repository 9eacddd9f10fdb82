// Code blocks, the output box, the whole-text sheet, thoughts and the agent's reply.

#include "chat/session/ChatPicture.h"
#include "chat/transcript/views/PictureItem.h"

#include "TranscriptViewFixture.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

namespace {

class ContentViewTest : public TranscriptViewTest {
protected:
    QObject *loadCode(const QString &code, const QString &info, int width = 700)
    {
        return load(QStringLiteral("Vantle.Transcript"), QStringLiteral("CodeBlock"),
                    {{QStringLiteral("code"), code},
                     {QStringLiteral("info"), info},
                     {QStringLiteral("context"), QVariant::fromValue(context.get())},
                     {QStringLiteral("width"), width}},
                    QSize(std::max(width, 300), 600));
    }

    static QString lines(int n, const char *word = "line")
    {
        QStringList list;
        for (int i = 1; i <= n; ++i)
            list << QStringLiteral("%1 %2").arg(QString::fromLatin1(word)).arg(i);
        return list.join(u'\n');
    }

    Server savedServer(const char *name)
    {
        Server server;
        server.name = QString::fromLatin1(name);
        return server;
    }
};

TEST_F(ContentViewTest, AShellBlockRunsInTheChatsTerminal)
{
    ASSERT_TRUE(loadCode(QStringLiteral("ls -la\n"), QStringLiteral("bash")));
    EXPECT_EQ(text(QStringLiteral("codeLanguage")), QStringLiteral("bash"));
    EXPECT_FALSE(visible(QStringLiteral("codeCaption")));
    EXPECT_FALSE(visible(QStringLiteral("codeShowAll")));
    ASSERT_TRUE(visible(QStringLiteral("codeRun")));
    EXPECT_EQ(text(QStringLiteral("codeRun")), QStringLiteral("Run in Terminal"));
    click(QStringLiteral("codeRun"));
    ASSERT_EQ(terminals.typed.size(), 1);
    EXPECT_EQ(terminals.typed[0].server, connection.id);
    EXPECT_EQ(terminals.typed[0].bytes, QByteArrayLiteral("ls -la"));

    // A terminal that takes pasted text gets it bracketed; one running a program gets nothing and
    // the command is copied with the reason.
    terminals.state.bracketedPaste = true;
    click(QStringLiteral("codeRun"));
    EXPECT_EQ(terminals.typed.last().bytes, QByteArrayLiteral("\x1b[200~ls -la\x1b[201~"));
    terminals.state.busy = true;
    terminals.state.program = QStringLiteral("vim");
    QSignalSpy notices(context.get(), &TranscriptContext::terminalNotice);
    click(QStringLiteral("codeRun"));
    EXPECT_EQ(terminals.typed.size(), 2);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].at(0).toString().startsWith(QStringLiteral("vim is running")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ls -la"));
}

TEST_F(ContentViewTest, InTheAppTheCommandGoesToTheAppsTerminalsBesideTheChat)
{
    // The app gives the transcript no terminals of its own: it opens (or finds) the terminal beside
    // the chat and types the command there once it is ready.
    context->setTerminals(nullptr);
    QList<std::tuple<QUuid, QString, QString>> ran;
    std::function<void()> finish;
    context->setCommandRunner(
        [&](const QUuid &server, const QString &chatID, const QString &command, std::function<void()> done) {
            ran.append({server, chatID, command});
            finish = done;
        });
    std::optional<QString> wentInto;
    QStringList shownTerminals;
    context->setCommandTerminals(
        {[&](const QString &command) { return command == QLatin1String("ls -la") ? wentInto : std::nullopt; },
         [&](const QString &id) { shownTerminals << id; }});
    ASSERT_TRUE(loadCode(QStringLiteral("ls -la\n"), QStringLiteral("bash")));
    QSignalSpy notices(context.get(), &TranscriptContext::terminalNotice);
    EXPECT_EQ(property(QStringLiteral("codeRun"), "help").toString(),
              QStringLiteral("Open a terminal on this chat's server with this command in it, ready to run with Return"));
    click(QStringLiteral("codeRun"));
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(std::get<0>(ran[0]), connection.id);
    EXPECT_EQ(std::get<1>(ran[0]), context->chatID());
    EXPECT_EQ(std::get<2>(ran[0]), QStringLiteral("ls -la"));
    EXPECT_TRUE(terminals.typed.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    // While the run opens its terminal the button is off; a click then starts nothing.
    EXPECT_FALSE(property(QStringLiteral("codeRun"), "enabled").toBool());
    context->runInTerminal(QStringLiteral("ls -la"), QString());
    EXPECT_EQ(ran.size(), 1);

    // The run went into a terminal: the button shows it again, typing nothing.
    wentInto = QStringLiteral("t-7");
    finish();
    context->commandTerminalsChanged();
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("codeRun"), "enabled").toBool());
    EXPECT_EQ(text(QStringLiteral("codeRun")), QStringLiteral("Show Terminal"));
    EXPECT_EQ(property(QStringLiteral("codeRun"), "help").toString(), QStringLiteral("Show the terminal this command went into"));
    click(QStringLiteral("codeRun"));
    EXPECT_EQ(shownTerminals, QStringList{QStringLiteral("t-7")});
    EXPECT_EQ(ran.size(), 1);

    // Once that terminal is gone, the command runs afresh.
    wentInto.reset();
    context->commandTerminalsChanged();
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("codeRun")), QStringLiteral("Run in Terminal"));
    click(QStringLiteral("codeRun"));
    EXPECT_EQ(ran.size(), 2);
}

TEST_F(ContentViewTest, ACommandForAnotherServerIsShownWholeAndConfirmedFirst)
{
    const Server box = savedServer("box");
    context->setServers({box});
    ASSERT_TRUE(loadCode(QStringLiteral("sudo systemctl restart web"), QStringLiteral("sh server=box")));
    EXPECT_EQ(text(QStringLiteral("codeRun")), QStringLiteral("Run in Terminal on box"));
    click(QStringLiteral("codeRun"));
    EXPECT_TRUE(terminals.typed.isEmpty());
    QObject *dialog = find(QStringLiteral("runConfirmation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(text(QStringLiteral("runConfirmationCommand")), QStringLiteral("sudo systemctl restart web"));
    QMetaObject::invokeMethod(dialog, "accept");
    view_test::drain();
    ASSERT_EQ(terminals.typed.size(), 1);
    EXPECT_EQ(terminals.typed[0].server, box.id);
    EXPECT_EQ(terminals.typed[0].bytes, QByteArrayLiteral("sudo systemctl restart web"));
}

TEST_F(ContentViewTest, BlocksWithoutARunnableCommandOfferNone)
{
    ASSERT_TRUE(loadCode(QStringLiteral("print(1)"), QStringLiteral("python")));
    EXPECT_FALSE(visible(QStringLiteral("codeRun")));
    ASSERT_TRUE(loadCode(QStringLiteral("rm -rf /"), QStringLiteral("bash norun")));
    EXPECT_FALSE(visible(QStringLiteral("codeRun")));
    EXPECT_EQ(text(QStringLiteral("codeCaption")), QStringLiteral("Run this on another machine"));
    // Outside a chat no block runs.
    context->setInChat(false);
    ASSERT_TRUE(loadCode(QStringLiteral("ls"), QStringLiteral("bash")));
    EXPECT_FALSE(visible(QStringLiteral("codeRun")));
    // A block without a language names none.
    ASSERT_TRUE(loadCode(QStringLiteral("x"), QString()));
    EXPECT_FALSE(visible(QStringLiteral("codeLanguage")));
}

TEST_F(ContentViewTest, ALongBlockShowsItsHeadAndCopiesAll)
{
    const QString code = lines(250);
    ASSERT_TRUE(loadCode(code, QStringLiteral("text")));
    ASSERT_TRUE(visible(QStringLiteral("codeShowAll")));
    EXPECT_EQ(property(QStringLiteral("codeShowAll"), "lines").toInt(), 250);
    EXPECT_EQ(property(QStringLiteral("codeText"), "text").toString().count(u'\n'), 199);
    click(QStringLiteral("codeCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    EXPECT_EQ(property(QStringLiteral("codeCopy"), "title").toString(), QStringLiteral("Copied"));
    // The show-all capsule opens the whole text.
    QMetaObject::invokeMethod(find(QStringLiteral("codeShowAll")), "show");
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("viewerText")), code);
    EXPECT_EQ(text(QStringLiteral("viewerTitle")), QStringLiteral("Code"));
}

// Code that does not wrap scrolls sideways when wider than the block, and fills the block's width
// when narrower (so a click anywhere beside it reaches the text); code that grows past the width
// starts to scroll.
TEST_F(ContentViewTest, CodeWiderThanTheBlockScrollsSideways)
{
    ASSERT_TRUE(loadCode(QStringLiteral("ls"), QStringLiteral("sh"), 400));
    const auto width = [&](const char *name, const char *property) {
        return this->property(QString::fromLatin1(name), property).toReal();
    };
    EXPECT_EQ(width("codeText", "width"), width("codeArea", "width"));
    EXPECT_EQ(width("codeArea", "contentWidth"), width("codeArea", "width"));
    // Code that fits makes nothing to scroll it.
    EXPECT_EQ(find(QStringLiteral("codeScroller")), nullptr);

    const QString wide = QStringLiteral("echo ") + QStringLiteral("x").repeated(400);
    root()->setProperty("code", wide);
    view_test::drain();
    EXPECT_GT(width("codeArea", "contentWidth"), 1.5 * width("codeArea", "width"));
    // The code scrolls as far as its longest line reaches, padding included, and no farther.
    const QFont font = property(QStringLiteral("codeText"), "font").value<QFont>();
    EXPECT_NEAR(width("codeArea", "contentWidth"), QFontMetricsF(font).horizontalAdvance(wide) + 20, 2);
    EXPECT_EQ(width("codeText", "width"), width("codeArea", "contentWidth"));
    ASSERT_NE(find(QStringLiteral("codeScroller")), nullptr);
    EXPECT_TRUE(property(QStringLiteral("codeScroller"), "interactive").toBool());
    EXPECT_EQ(width("codeScroller", "contentWidth"), width("codeArea", "contentWidth"));
    // The code moves with the scroller, inside the block's code area.
    item(QStringLiteral("codeScroller"))->setProperty("contentX", 100);
    view_test::drain();
    EXPECT_EQ(item(QStringLiteral("codeText"))->mapToItem(item(QStringLiteral("codeArea")), QPointF(0, 0)).x(), -100);

    // Code that fits again is taken out of the scroller, which goes.
    root()->setProperty("code", QStringLiteral("ls"));
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("codeText"), "text").toString(), QStringLiteral("ls"));
    EXPECT_EQ(width("codeText", "width"), width("codeArea", "width"));
    EXPECT_EQ(item(QStringLiteral("codeText"))->parentItem(), item(QStringLiteral("codeArea")));
    EXPECT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("codeScroller")) == nullptr; }));
}

TEST_F(ContentViewTest, ANarrowHeaderDropsTheCapsuleTitles)
{
    ASSERT_TRUE(loadCode(QStringLiteral("ls"), QStringLiteral("bash"), 300));
    const auto titleShown = [&](const char *button) {
        QQuickItem *title = item(QString::fromLatin1(button))->findChild<QQuickItem *>(QStringLiteral("capsuleTitle"));
        return title && title->isVisible();
    };
    EXPECT_FALSE(titleShown("codeCopy"));
    EXPECT_FALSE(titleShown("codeRun"));
    root()->setProperty("width", 700);
    view_test::drain();
    EXPECT_TRUE(titleShown("codeCopy"));
    EXPECT_TRUE(titleShown("codeRun"));
}

// While a tall block scrolls past the top of the view that scrolls it (found among its parents,
// as in the transcript, where the block is made by a loader), its header comes down with it until
// only 72 points of the block remain.
TEST_F(ContentViewTest, ATallBlocksHeaderSlidesDownWhileItScrollsPastTheTop)
{
    ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Transcript\n"
                           "Flickable { width: 600; height: 400; contentHeight: 4000\n"
                           "  Column { y: 200; width: 600\n"
                           "    Loader { width: 600\n"
                           "      sourceComponent: CodeBlock { objectName: 'block'; info: 'text' } } } }",
                           QSize(600, 400)));
    find(QStringLiteral("block"))->setProperty("code", lines(60));
    view_test::drain();
    const double height = item(QStringLiteral("block"))->height();
    ASSERT_GT(height, 500);
    struct Case {
        double contentY, headerY;
    };
    for (const Case c : {Case{0, 0}, Case{200, 0}, Case{300, 100}, Case{200 + height - 50, height - 72},
                         Case{200 + height + 300, height - 72}, Case{250, 50}}) {
        root()->setProperty("contentY", c.contentY);
        view_test::drain();
        EXPECT_DOUBLE_EQ(property(QStringLiteral("codeHeader"), "y").toDouble(), c.headerY) << c.contentY;
    }
    // The block growing while its top is above the view lets its header slide farther.
    root()->setProperty("contentY", 200 + height);
    find(QStringLiteral("block"))->setProperty("code", lines(80));
    view_test::drain();
    EXPECT_DOUBLE_EQ(property(QStringLiteral("codeHeader"), "y").toDouble(), height);
}

TEST_F(ContentViewTest, TheOutputBoxFollowsTheEndWhileTheReaderIsThere)
{
    ASSERT_TRUE(load(QStringLiteral("Vantle.Transcript"), QStringLiteral("OutputTextView"),
                     {{QStringLiteral("text"), lines(100)}, {QStringLiteral("width"), 600}}, QSize(600, 600)));
    QQuickItem *flick = item(QStringLiteral("outputFlickable"));
    ASSERT_NE(flick, nullptr);
    const double lineHeight = root()->property("lineHeight").toDouble();
    EXPECT_NEAR(root()->property("implicitHeight").toDouble(), 16 * lineHeight + 18, 0.5);
    const auto atEnd = [&] {
        return flick->property("contentY").toDouble() + flick->height() >= flick->property("contentHeight").toDouble() - 1;
    };
    EXPECT_TRUE(atEnd());
    root()->setProperty("text", lines(120));
    view_test::drain();
    EXPECT_TRUE(atEnd());
    // Scrolled up by more than two lines, the reader stays where they are.
    flick->setProperty("contentY", 0);
    root()->setProperty("following", false);
    root()->setProperty("text", lines(140));
    view_test::drain();
    EXPECT_EQ(flick->property("contentY").toDouble(), 0);
    EXPECT_FALSE(visible(QStringLiteral("topFade")));
    // An empty output is one line tall.
    root()->setProperty("text", QString());
    view_test::drain();
    EXPECT_NEAR(root()->property("implicitHeight").toDouble(), lineHeight + 18, 0.5);
}

TEST_F(ContentViewTest, AThoughtOpensOnItsEndWithTheWholeThoughtBehindAButton)
{
    ThoughtItem thought{QStringLiteral("thought:long"), lines(500, "step"), std::nullopt, std::nullopt};
    ASSERT_TRUE(loadItem(thought));
    EXPECT_FALSE(visible(QStringLiteral("thoughtText")));
    click(QStringLiteral("disclosureToggle"));
    ASSERT_TRUE(visible(QStringLiteral("thoughtText")));
    const QString shown = text(QStringLiteral("thoughtText"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("step 301\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("step 500")));
    EXPECT_TRUE(visible(QStringLiteral("thoughtShowAll")));
    EXPECT_EQ(property(QStringLiteral("thoughtShowAll"), "longLabel").toString(), QStringLiteral("Show all 500 lines"));

    ASSERT_TRUE(loadItem(ThoughtItem{QStringLiteral("thought:short"), lines(10), std::nullopt, std::nullopt}));
    click(QStringLiteral("disclosureToggle"));
    EXPECT_FALSE(visible(QStringLiteral("thoughtShowAll")));
    // A hidden show-all button makes no button inside.
    EXPECT_TRUE(view_test::findAll(find(QStringLiteral("thoughtShowAll")), QStringLiteral("showAllButton")).isEmpty());
}

TEST_F(ContentViewTest, TheLastReplyOfATurnCopiesTheTurn)
{
    const TranscriptItem reply = AgentMessageItem{QStringLiteral("agent:r"), QStringLiteral("**Done.**\n\n```bash\nls\n```"),
                                                  Date()};
    ASSERT_TRUE(loadItem(reply, QSize(700, 600), QStringList{QStringLiteral("First *reply*."), QStringLiteral("**Done.**")}));
    EXPECT_TRUE(property(QStringLiteral("replyText"), "text").toString().contains(QStringLiteral("Done.")));
    EXPECT_TRUE(visible(QStringLiteral("codeRun")));
    ASSERT_TRUE(visible(QStringLiteral("turnCopyRow")));
    click(QStringLiteral("copyTurn"));
    // The turn's text is read off the main thread and reaches the clipboard when ready.
    EXPECT_TRUE(view_test::waitFor([] {
        return QGuiApplication::clipboard()->text() == QStringLiteral("First reply.\n\nDone.");
    })) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(property(QStringLiteral("turnCopyRow"), "copySymbol").toString(), QStringLiteral("checkmark"));
    // The pointer over a button is what shows its tip; between the buttons it is over neither.
    const auto hoverOver = [&](const QString &name, double dx) {
        QQuickItem *button = item(name);
        QTest::mouseMove(window(), button->mapToScene(QPointF(button->width() / 2 + dx, 11)).toPoint());
        view_test::drain();
        return property(QStringLiteral("turnCopyRow"), "hovered").toInt();
    };
    EXPECT_EQ(hoverOver(QStringLiteral("copyTurn"), 0), 1);
    EXPECT_EQ(hoverOver(QStringLiteral("moreTurn"), 0), 2);
    EXPECT_EQ(hoverOver(QStringLiteral("moreTurn"), -14), 0);

    // The More menu and the selection sheet, made when first asked for.
    EXPECT_EQ(find(QStringLiteral("copyMarkdown")), nullptr);
    click(QStringLiteral("moreTurn"));
    ASSERT_TRUE(visible(QStringLiteral("copyMarkdown")));
    click(QStringLiteral("copyMarkdown"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First *reply*.\n\n**Done.**"));
    click(QStringLiteral("moreTurn"));
    ASSERT_TRUE(visible(QStringLiteral("selectText")));
    click(QStringLiteral("selectText"));
    ASSERT_TRUE(visible(QStringLiteral("selectTextBody")));
    EXPECT_EQ(text(QStringLiteral("selectTextBody")), QStringLiteral("First reply.\n\nDone."));
    QTest::keyClick(window(), Qt::Key_Escape);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("selectTextBody")));

    // The code block's context menu copies its code.
    QGuiApplication::clipboard()->clear();
    QQuickItem *code = item(QStringLiteral("codeText"));
    ASSERT_NE(code, nullptr);
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier,
                      code->mapToScene(QPointF(code->width() / 2, code->height() / 2)).toPoint());
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("copyCodeItem")));
    click(QStringLiteral("copyCodeItem"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ls"));

    // Without a turn (inside a stretch, or not the turn's last reply) there is no copy row.
    ASSERT_TRUE(loadItem(reply));
    EXPECT_FALSE(visible(QStringLiteral("turnCopyRow")));
}

} // namespace

TEST(PictureItemDecode, PicturesNamingTooManyPixelsAreRefusedBeforeDecoding)
{
    const auto png = [](int width, int height) {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QVariant::fromValue(ChatPicture{QStringLiteral("image/png"), ChatPicture::Bytes{bytes}});
    };
    // A large picture is read scaled down to what the transcript can show.
    const QImage large = PictureItem::decode(png(4000, 1000));
    EXPECT_EQ(large.size(), QSize(2048, 512));
    // 56 megapixels of one byte each stays under Qt's own allocation limit: only the pixel count
    // keeps it from being decoded.
    EXPECT_GT(qint64(8000) * 7000, PictureItem::maxPixels);
    EXPECT_TRUE(PictureItem::decode(png(8000, 7000)).isNull());
    // Bytes that are no picture draw the placeholder.
    EXPECT_TRUE(
        PictureItem::decode(QVariant::fromValue(ChatPicture{QStringLiteral("image/png"), ChatPicture::Bytes{"not a picture"}}))
            .isNull());
}
