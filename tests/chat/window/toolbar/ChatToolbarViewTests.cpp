// The chat's toolbar and find bar, loaded offscreen in a chat view: the title's widths and the
// anchor's folding at several window widths, renaming in place, and the find bar.

#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "chat/window/ChatToolbarSizes.h"
#include "core/Clock.h"
#include "core/Defaults.h"

#include "LongChat.h"
#include "ViewTest.h"

#include <QJSValue>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Loads the chat view at a chosen width over a sample connection, with a hand-driven clock and its
// own defaults in place of the shared ones. A test calls open(), acts on items by their object
// names, and calls settle() before it reads the result.
class ChatToolbarViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Clock::setCurrent(&clock);
        Defaults::setShared(&defaults);
    }
    // The base class is torn down first, then the chat, and the shared clock and defaults are
    // cleared last, so both are still set while the chat is destroyed. They are members of this
    // fixture, so pointers left behind would dangle in the next test.
    void TearDown() override
    {
        ViewTest::TearDown();
        chat.reset();
        Defaults::setShared(nullptr);
        Clock::setCurrent(nullptr);
    }

    // Can be called repeatedly in one test: each call loads a new view of the same chat. The view
    // gets a plain pointer, and the fixture keeps the chat.
    QObject *open(int width)
    {
        // A chat the test has already set is used as it stands, without this title; the draft test
        // relies on that.
        if (!chat) {
            chat = LongChat::model(connection, 40);
            SessionInfo info = chat->info();
            info.title = QStringLiteral("Fix the flaky login test");
            chat->setInfo(info);
        }
        QObject *view = load(QStringLiteral("Vantle.ChatWindow"), QStringLiteral("ChatView"),
                             {{QStringLiteral("session"), QVariant::fromValue(chat.get())},
                              {QStringLiteral("serverID"), connection.id.toString(QUuid::WithoutBraces)},
                              {QStringLiteral("serverName"), QStringLiteral("build-box")},
                              {QStringLiteral("makesComposer"), false}},
                             QSize(width, 500));
        // The view fills its window, as in the chat slot.
        if (auto *root = qobject_cast<QQuickItem *>(view))
            root->setSize(QSizeF(width, 500));
        // Settled before returning, so callers can read sizes and visibility at once.
        settle();
        return view;
    }
    // Moves the clock 20 × 0.02 = 0.4 seconds in small steps, draining before each one. The last
    // drain handles what the final step made due.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            view_test::drain();
            clock.advanceSeconds(0.02);
        }
        view_test::drain();
    }
    // The key goes to the window, so the item holding the focus receives it. A field must have
    // been opened before a key is meant for it.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), Qt::Key(key), modifiers);
        settle();
    }
    // Null if the view's property holds no ChatFind, which is why the tests assert it before use.
    ChatFind *chatFind() const { return root()->property("find").value<ChatFind *>(); }

    ManualClock clock;
    QTemporaryDir dir;
    // Must stay below the temporary directory, as members are built in order and this one takes
    // its path from it.
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SampleConnection connection;
    // Declared after the connection it was made with, so it is destroyed before it.
    std::unique_ptr<SessionModel> chat;
};

} // namespace

TEST_F(ChatToolbarViewTest, TheTitleShrinksInStepsAndTheAnchorFoldsLast)
{
    // A maximum of 0 means that the title is hidden altogether, and folded means that the subtitle
    // row is.
    struct Case {
        int width;
        double maximum;
        bool folded;
    };
    // The last three widths show the order: at 300 a title of 48 remains, at 230 it is gone while
    // the subtitle row stays, and at 190 both are gone.
    for (const Case &c :
         {Case{900, 300, false}, Case{450, 160, false}, Case{300, 48, false}, Case{230, 0, false}, Case{190, 0, true}}) {
        open(c.width);
        EXPECT_EQ(property(QStringLiteral("titleEditor"), "maximum").toDouble(), c.maximum) << c.width;
        EXPECT_EQ(visible(QStringLiteral("titleText")), c.maximum > 0) << c.width;
        EXPECT_EQ(visible(QStringLiteral("subtitleRow")), !c.folded) << c.width;
        EXPECT_TRUE(visible(QStringLiteral("chatMenuButton"))) << "the menu stays at every width";
        if (c.maximum > 0) {
            // The maximum is a bound and not a fixed width, as a short title may need less. The
            // text property keeps the whole title however little of it is drawn.
            EXPECT_LE(item(QStringLiteral("titleText"))->width(), c.maximum) << c.width;
            EXPECT_EQ(text(QStringLiteral("titleText")), QStringLiteral("Fix the flaky login test"));
        }
    }
}

TEST_F(ChatToolbarViewTest, RenamingInPlaceSendsOnlyANewTrimmedTitle)
{
    open(900);
    click(QStringLiteral("titleText"));
    settle();
    ASSERT_TRUE(visible(QStringLiteral("titleField")));
    EXPECT_EQ(text(QStringLiteral("titleField")), QStringLiteral("Fix the flaky login test"));

    // Escape keeps the old title and sends nothing.
    item(QStringLiteral("titleField"))->setProperty("text", QStringLiteral("Something else"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(visible(QStringLiteral("titleField")));
    EXPECT_EQ(text(QStringLiteral("titleText")), QStringLiteral("Fix the flaky login test"));

    // Unchanged: nothing sent either.
    click(QStringLiteral("titleText"));
    settle();
    // Return on the untouched field ends the editing with the title as it was.
    key(Qt::Key_Return);

    click(QStringLiteral("titleText"));
    settle();
    // Spaces on both sides and a line break at the end, so that trimming has something to remove
    // at either end.
    item(QStringLiteral("titleField"))->setProperty("text", QStringLiteral("  Login test fixed \n"));
    key(Qt::Key_Return);
    QStringList titles;
    // Read once, after all three edits: a single title in the list shows that Escape and the
    // unchanged title sent nothing. Calls of other methods are passed over.
    for (const auto &sent : connection.sent)
        if (sent.method == QStringLiteral("session.rename"))
            titles << sent.params.value(QStringLiteral("title")).toString();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Login test fixed")});
}

TEST_F(ChatToolbarViewTest, TheFindBarShowsTheFindAndClosesWithIt)
{
    open(900);
    ASSERT_TRUE(chatFind());
    EXPECT_FALSE(visible(QStringLiteral("findBar")));
    // The colon matters: the answer's text has it after the number while the question's does not,
    // so one match is expected.
    chatFind()->openWith(QStringLiteral("question 17:"));
    settle();
    ASSERT_TRUE(visible(QStringLiteral("findBar")));
    EXPECT_EQ(text(QStringLiteral("findField")), QStringLiteral("question 17:"));
    EXPECT_EQ(text(QStringLiteral("findStatus")), QStringLiteral("1 of 1"));
    EXPECT_TRUE(enabled(QStringLiteral("findSteps")));

    // The field and the find are both set by hand, so this step does not depend on the field
    // passing its text on.
    item(QStringLiteral("findField"))->setProperty("text", QStringLiteral("no such words"));
    chatFind()->setQuery(QStringLiteral("no such words"), true);
    settle();
    EXPECT_EQ(text(QStringLiteral("findStatus")), QStringLiteral("Not found"));
    EXPECT_FALSE(enabled(QStringLiteral("findSteps")));

    click(QStringLiteral("findDone"));
    settle();
    // The bar and the find are checked apart, since a hidden bar could leave the find open behind
    // it.
    EXPECT_FALSE(visible(QStringLiteral("findBar")));
    EXPECT_FALSE(chatFind()->isOpen());
}

TEST_F(ChatToolbarViewTest, FindCommandsReachTheFindAndUseTheSelection)
{
    open(900);
    ASSERT_TRUE(chatFind());
    // The view offers its find commands as a script object whose members are functions, called
    // below as a menu would call them.
    const QJSValue commands = root()->property("chatFindCommand").value<QJSValue>();
    ASSERT_TRUE(commands.isObject());

    // Find Next while closed opens the find.
    QJSValue(commands.property(QStringLiteral("findNext"))).call();
    settle();
    EXPECT_TRUE(chatFind()->isOpen());
    // Closed again, so that the open find seen after the next command can only come from that
    // command.
    chatFind()->close();

    // Use Selection for Find takes the text selected in the focused text of the window.
    const QList<QObject *> texts = view_test::findAll(root(), QStringLiteral("userText"));
    ASSERT_FALSE(texts.isEmpty());
    auto *text = qobject_cast<QQuickItem *>(texts.last());
    const QString shown = text->property("text").toString();
    // The selection below takes six characters, so a shorter text would not do.
    ASSERT_GE(shown.size(), 6);
    text->forceActiveFocus();
    QMetaObject::invokeMethod(text, "select", Q_ARG(int, 0), Q_ARG(int, 6));
    // Calling select by name reports nothing useful here, so the selection itself is checked
    // before the command relies on it.
    ASSERT_EQ(text->property("selectedText").toString(), shown.left(6));
    QJSValue(commands.property(QStringLiteral("useSelection"))).call();
    settle();
    EXPECT_TRUE(chatFind()->isOpen());
    EXPECT_EQ(chatFind()->query(), shown.left(6));
    EXPECT_GE(chatFind()->matchCount(), 1);

    // Without a selection nothing changes. (The find moved the list: the text is looked up again,
    // the row that showed it may have been let go.)
    chatFind()->close();
    settle();
    // value(0) gives null for an empty list where indexing would be invalid, and the assertion
    // below then stops the test.
    text = qobject_cast<QQuickItem *>(view_test::findAll(root(), QStringLiteral("userText")).value(0));
    ASSERT_TRUE(text);
    // The text has the focus again, so the missing selection is the only thing that differs from
    // the case above.
    text->forceActiveFocus();
    QMetaObject::invokeMethod(text, "deselect");
    QJSValue(commands.property(QStringLiteral("useSelection"))).call();
    settle();
    EXPECT_FALSE(chatFind()->isOpen());
}

TEST_F(ChatToolbarViewTest, TrailingItemsOverflowWhenRoomRunsShortAndAreMeasuredOtherwise)
{
    // Set here because this test loads a scene of its own and never calls open().
    chat = LongChat::model(connection, 40);
    // A toolbar with two trailing items, each naming its part and its title. The width of 81.5 is
    // deliberately not whole, so that rounding up to 82 can be seen.
    const QByteArray source = R"(
import QtQuick
import Vantle.ChatWindow
Item {
    id: root
    property QtObject session
    ChatToolbar {
        objectName: "toolbar"
        anchors.fill: parent
        session: root.session
        serverID: "4a1c2b7e-0d3f-4e55-9a51-7b0c9e3d2f10"
        serverName: "build-box"
        trailing: [
            Rectangle {
                objectName: "tray"
                property string toolbarPart: "tray"
                property string toolbarTitle: "Tray"
                implicitWidth: 150
                implicitHeight: 24
            },
            Rectangle {
                objectName: "layouts"
                property string toolbarPart: "layouts"
                property string toolbarTitle: "Layout"
                implicitWidth: 81.5
                implicitHeight: 24
            }
        ]
    }
}
)";
    struct Case {
        int width;
        bool trayShown;
        bool layoutsShown;
    };
    // Wide: everything fits. Narrower: the tray goes first; the layout buttons go last.
    for (const Case &c : {Case{1000, true, true}, Case{250, false, true}, Case{120, false, false}}) {
        // Each width loads the scene anew, so the session and the size have to be given again
        // before settling.
        ASSERT_TRUE(loadSource(source, QSize(c.width, 52))) << c.width;
        root()->setProperty("session", QVariant::fromValue<QObject *>(chat.get()));
        qobject_cast<QQuickItem *>(root())->setSize(QSizeF(c.width, 52));
        settle();
        EXPECT_EQ(item(QStringLiteral("tray"))->isVisible(), c.trayShown) << c.width;
        EXPECT_EQ(item(QStringLiteral("layouts"))->isVisible(), c.layoutsShown) << c.width;
        EXPECT_EQ(visible(QStringLiteral("chatToolbarOverflow")), !c.trayShown) << c.width;
        const auto *model = item(QStringLiteral("toolbar"))->property("model").value<QObject *>();
        ASSERT_TRUE(model);
        if (c.trayShown) {
            // Measured: the layout buttons' real width, rounded up, replaced the default.
            EXPECT_EQ(ChatToolbarSizes::shared().values().layouts, 82);
            // Below zero while nothing has overflowed; otherwise it holds the width at which that
            // happened, as the other branch checks.
            EXPECT_LT(model->property("crowdedAt").toDouble(), 0);
        } else {
            EXPECT_EQ(model->property("crowdedAt").toDouble(), c.width) << "an overflow marks the area crowded";
        }
    }
    // The overflow menu offers what it holds.
    click(QStringLiteral("chatToolbarOverflow"));
    settle();
    EXPECT_EQ(text(QStringLiteral("overflowItem:tray")), QStringLiteral("Tray"));
    EXPECT_EQ(text(QStringLiteral("overflowItem:layouts")), QStringLiteral("Layout"));
    // Back to the default for the other tests of this program.
    ChatToolbarSizes::shared().note(&ChatToolbarSizes::Values::layouts, 80);
}

TEST_F(ChatToolbarViewTest, ADraftShowsItsOwnTitleWithServerAndFolder)
{
    // Without a session to start from, the model is a draft.
    chat = std::make_unique<SessionModel>(&connection, std::nullopt);
    ASSERT_TRUE(chat->isDraft());
    open(900);
    EXPECT_TRUE(visible(QStringLiteral("draftTitle")));
    EXPECT_FALSE(visible(QStringLiteral("titleEditor")));
    EXPECT_EQ(text(QStringLiteral("draftServer")), QStringLiteral("build-box"));
    EXPECT_EQ(property(QStringLiteral("draftFolderLabel"), "text").toString(), chat->info().cwd);
    // Keeps the comparison above from passing on two empty strings.
    EXPECT_FALSE(chat->info().cwd.isEmpty());
}
