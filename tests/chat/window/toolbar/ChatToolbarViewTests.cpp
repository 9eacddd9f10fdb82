// The chat's toolbar and find bar, loaded offscreen in a chat view: the title's widths and the
// anchor's folding at several window widths, renaming in place, and the find bar.

#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "core/Clock.h"
#include "core/Defaults.h"

#include "LongChat.h"
#include "ViewTest.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ChatToolbarViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        Clock::setCurrent(&clock);
        Defaults::setShared(&defaults);
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        chat.reset();
        Defaults::setShared(nullptr);
        Clock::setCurrent(nullptr);
    }

    QObject *open(int width)
    {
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
        settle();
        return view;
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            view_test::drain();
            clock.advanceSeconds(0.02);
        }
        view_test::drain();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), Qt::Key(key), modifiers);
        settle();
    }
    ChatFind *chatFind() const { return root()->property("find").value<ChatFind *>(); }

    ManualClock clock;
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SampleConnection connection;
    std::unique_ptr<SessionModel> chat;
};

} // namespace

TEST_F(ChatToolbarViewTest, TheTitleShrinksInStepsAndTheAnchorFoldsLast)
{
    struct Case {
        int width;
        double maximum;
        bool folded;
    };
    for (const Case &c : {Case{900, 300, false}, Case{450, 160, false}, Case{300, 48, false}, Case{230, 0, false},
                          Case{190, 0, true}}) {
        open(c.width);
        EXPECT_EQ(property(QStringLiteral("titleEditor"), "maximum").toDouble(), c.maximum) << c.width;
        EXPECT_EQ(visible(QStringLiteral("titleText")), c.maximum > 0) << c.width;
        EXPECT_EQ(visible(QStringLiteral("subtitleRow")), !c.folded) << c.width;
        EXPECT_TRUE(visible(QStringLiteral("chatMenuButton"))) << "the menu stays at every width";
        if (c.maximum > 0) {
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
    key(Qt::Key_Return);

    click(QStringLiteral("titleText"));
    settle();
    item(QStringLiteral("titleField"))->setProperty("text", QStringLiteral("  Login test fixed \n"));
    key(Qt::Key_Return);
    QStringList titles;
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
    chatFind()->openWith(QStringLiteral("question 17:"));
    settle();
    ASSERT_TRUE(visible(QStringLiteral("findBar")));
    EXPECT_EQ(text(QStringLiteral("findField")), QStringLiteral("question 17:"));
    EXPECT_EQ(text(QStringLiteral("findStatus")), QStringLiteral("1 of 1"));
    EXPECT_TRUE(enabled(QStringLiteral("findSteps")));

    item(QStringLiteral("findField"))->setProperty("text", QStringLiteral("no such words"));
    chatFind()->setQuery(QStringLiteral("no such words"), true);
    settle();
    EXPECT_EQ(text(QStringLiteral("findStatus")), QStringLiteral("Not found"));
    EXPECT_FALSE(enabled(QStringLiteral("findSteps")));

    click(QStringLiteral("findDone"));
    settle();
    EXPECT_FALSE(visible(QStringLiteral("findBar")));
    EXPECT_FALSE(chatFind()->isOpen());
}

TEST_F(ChatToolbarViewTest, ADraftShowsItsOwnTitleWithServerAndFolder)
{
    chat = std::make_unique<SessionModel>(&connection, std::nullopt);
    ASSERT_TRUE(chat->isDraft());
    open(900);
    EXPECT_TRUE(visible(QStringLiteral("draftTitle")));
    EXPECT_FALSE(visible(QStringLiteral("titleEditor")));
    EXPECT_EQ(text(QStringLiteral("draftServer")), QStringLiteral("build-box"));
    EXPECT_EQ(property(QStringLiteral("draftFolderLabel"), "text").toString(), chat->info().cwd);
    EXPECT_FALSE(chat->info().cwd.isEmpty());
}
