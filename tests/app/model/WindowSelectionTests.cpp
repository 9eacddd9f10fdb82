// The main window's selection: one item at a time, the show operations, the servers overview's
// pushed item, the draft, and the dwell that records recent chats.

#include "AppModelFixture.h"

#include "app/model/GroupFolding.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

class WindowSelectionTest : public AppModelTest {
protected:
    Server alpha;
    Server beta;
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        alpha = add(QStringLiteral("Alpha"), QStringLiteral("Work"));
        beta = add(QStringLiteral("Beta"));
    }
    // Which of the five item selections are set, as one letter each (c t f b w).
    QString shown() const
    {
        QString out;
        if (app->selection())
            out += QLatin1Char('c');
        if (app->terminalSelection())
            out += QLatin1Char('t');
        if (app->filesSelection())
            out += QLatin1Char('f');
        if (app->browserSelection())
            out += QLatin1Char('b');
        if (app->forwardSelection())
            out += QLatin1Char('w');
        return out;
    }
    void selectEach()
    {
        app->setSelection(SessionSelection{alpha.id, QStringLiteral("s1")});
        app->setTerminalSelection(TerminalSelection{alpha.id, QStringLiteral("t1")});
        app->setFilesSelection(FilesSelection{alpha.id, QUuid::createUuid()});
        app->setBrowserSelection(BrowserSelection{alpha.id, QUuid::createUuid()});
        app->setForwardSelection(ForwardSelection{alpha.id, QUuid::createUuid()});
    }
};

TEST_F(WindowSelectionTest, SettingOneItemSelectionClearsTheOtherFour)
{
    const struct {
        std::function<void(AppModel &)> select;
        const char *expected;
    } cases[] = {
        {[&](AppModel &m) {
             m.setSelection(SessionSelection{beta.id, QStringLiteral("s2")});
         },
         "c"},
        {[&](AppModel &m) {
             m.setTerminalSelection(TerminalSelection{beta.id, QStringLiteral("t2")});
         },
         "t"},
        {[&](AppModel &m) {
             m.setFilesSelection(FilesSelection{beta.id, QUuid::createUuid()});
         },
         "f"},
        {[&](AppModel &m) {
             m.setBrowserSelection(BrowserSelection{beta.id, QUuid::createUuid()});
         },
         "b"},
        {[&](AppModel &m) {
             m.setForwardSelection(ForwardSelection{beta.id, QUuid::createUuid()});
         },
         "w"},
    };
    for (const auto &c : cases) {
        selectEach();
        c.select(*app);
        EXPECT_EQ(shown(), QString::fromLatin1(c.expected));
    }
    // Clearing one clears only itself; none of the rules touches the server or the page.
    app->setSelectedServerID(alpha.id);
    app->setPage(AppModel::Page::servers);
    app->setForwardSelection(std::nullopt);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(app->selectedServerID(), alpha.id);
    EXPECT_EQ(app->page(), AppModel::Page::servers);
}

TEST_F(WindowSelectionTest, ShowOperationsLeaveKeyPagesAndPushOverTheServersOverview)
{
    const SessionSelection chat{alpha.id, QStringLiteral("s1")};
    app->setPage(AppModel::Page::keys);
    app->openChat(chat);
    EXPECT_FALSE(app->page().has_value());
    EXPECT_EQ(app->selection(), chat);
    EXPECT_EQ(app->selectedServerID(), alpha.id);
    EXPECT_FALSE(app->showingDetail()); // no page: nothing is pushed

    app->showPage(AppModel::Page::servers);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(app->selectedServerID().has_value());
    app->openChat(chat);
    EXPECT_EQ(app->page(), AppModel::Page::servers); // the overview stays under the chat
    EXPECT_TRUE(app->showingDetail());

    // Going back leaves nothing selected and the overview showing.
    app->setShowingDetail(false);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(app->selectedServerID().has_value());
    EXPECT_EQ(app->page(), AppModel::Page::servers);
    EXPECT_FALSE(app->showingDetail());

    // A browser page gives way to a server's page or an app page.
    app->setBrowserSelection(BrowserSelection{alpha.id, QUuid::createUuid()});
    app->showServer(beta.id);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(app->selectedServerID(), beta.id);
    app->setBrowserSelection(BrowserSelection{alpha.id, QUuid::createUuid()});
    app->showPage(AppModel::Page::access);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(app->showingDetail());
}

TEST_F(WindowSelectionTest, ShowingADraftOverTheOverviewAndLeavingIt)
{
    app->showPage(AppModel::Page::servers);
    app->newChat(alpha);
    ASSERT_NE(app->draft(), nullptr);
    EXPECT_TRUE(app->showingDetail());
    // Going back keeps a draft with something written, hidden.
    app->draft()->setComposerText(QStringLiteral("hello"));
    app->setShowingDetail(false);
    EXPECT_FALSE(app->showingDraft());
    ASSERT_NE(app->draft(), nullptr);

    // Only white space and nothing attached: the draft goes; one pasted text keeps it.
    app->draft()->setComposerText(QStringLiteral("  \n "));
    app->setShowingDraft(true);
    app->leaveDraft();
    EXPECT_EQ(app->draft(), nullptr);
    app->newChat(alpha);
    app->draft()->setComposerText(QStringLiteral("  \n "));
    app->draft()->setComposerPastes(PastedTexts{PastedText{QUuid::createUuid(), QStringLiteral("trace"), 1, 5}});
    app->leaveDraft();
    EXPECT_NE(app->draft(), nullptr);
}

TEST_F(WindowSelectionTest, CurrentServerAndGroupUnfolding)
{
    app->folding().setFolded(QStringLiteral("Work"), true);
    app->setSelectedServerID(beta.id);
    EXPECT_EQ(app->currentServer()->id, beta.id);
    // A chat decides the server, even one whose server is no longer saved.
    app->setSelection(SessionSelection{alpha.id, QStringLiteral("s1")});
    EXPECT_FALSE(app->folding().folded().contains(QStringLiteral("Work"))); // its group unfolded
    EXPECT_EQ(app->currentServer()->id, alpha.id);
    app->store().remove(alpha.id);
    EXPECT_FALSE(app->currentServer().has_value());
    // A server without a group, or one not saved, changes no folding.
    QSignalSpy folding(&app->folding(), &GroupFolding::foldedChanged);
    app->revealServerGroup(beta.id);
    app->revealServerGroup(QUuid::createUuid());
    EXPECT_EQ(folding.count(), 0);
}

TEST_F(WindowSelectionTest, AChatThatStaysShownForTheDwellIsRecordedAsRecent)
{
    const SessionSelection first{alpha.id, QStringLiteral("s1")};
    const SessionSelection second{alpha.id, QStringLiteral("s2")};
    app->setSelection(first);
    advance(2);
    app->setSelection(second); // the first gave way before its dwell ended
    advance(2);
    app->setSelection(second); // the same chat again does not restart the dwell
    advance(1.5);
    ASSERT_EQ(app->recentChats().entries().size(), 1);
    EXPECT_EQ(app->recentChats().entries().first().sessionID, QStringLiteral("s2"));
    EXPECT_EQ(app->recentChats().entries().first().at, time.clock.now().addingSeconds(-0.5));

    // Selecting a terminal stops a pending dwell.
    app->setSelection(first);
    app->setTerminalSelection(TerminalSelection{alpha.id, QStringLiteral("t1")});
    advance(5);
    EXPECT_EQ(app->recentChats().entries().size(), 1);
}

} // namespace
} // namespace app_model_test
