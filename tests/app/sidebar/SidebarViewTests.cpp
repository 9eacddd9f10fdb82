// The sidebar's rows and list loaded offscreen over a populated app model: what each row shows,
// and what clicking its parts does.

#include "SidebarWorld.h"

#include "GuardedTask.h"
#include "ViewTest.h"

#include "app/model/GroupFolding.h"
#include "app/model/SidebarSheet.h"
#include "app/sidebar/SidebarFolding.h"
#include "app/sidebar/views/RowHighlight.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/screens/SessionActionHost.h"
#include "chat/session/SessionModel.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "servers/views/EngineApp.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace sidebar_test;

namespace {

// Loads the Sidebar view offscreen over an app model filled by the test, sends mouse and key
// events to its window, and checks the items shown or the state the model ends in. Rows are found
// by keys such as "server/<id>" or "<id>/chat/c1", and their parts by object name inside the row.
// A change reaches the items only after events have run and, for the list, after a frame, so most
// steps drain or settle before they look. Texts that depend on time follow the world's manual
// clock, while fades run on the real one and are polled.
class SidebarViewTest : public ViewTest {
protected:
    std::unique_ptr<SidebarWorld> world = std::make_unique<SidebarWorld>();
    AppModel &app() { return *world->app; }

    // The base class tears down first and the world goes after it, so the app pointer that the
    // view was given stays valid until then.
    void TearDown() override
    {
        ViewTest::TearDown();
        world.reset();
    }

    // Hands the view its model and size as properties at creation. The ASSERT ends only this
    // helper: after a failed load the calling test carries on, already marked as failed. The same
    // holds for the click helpers below.
    void loadSidebar(const QSize &size = QSize(320, 700), SessionActionHost *actions = nullptr)
    {
        QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue(world->app.get())},
                               {QStringLiteral("width"), size.width()},
                               {QStringLiteral("height"), size.height()}};
        // Without a host the property is left out altogether rather than set to null, so the view
        // keeps its own default.
        if (actions)
            properties.insert(QStringLiteral("actions"), QVariant::fromValue<QObject *>(actions));
        ASSERT_TRUE(load(QStringLiteral("Vantle.Sidebar"), QStringLiteral("Sidebar"), properties, size));
        view_test::drain();
    }
    // Sends a real right click to the window at the middle of the named item, in scene
    // coordinates. Whatever lies on top at that point gets the click, so the item must be laid out
    // and uncovered.
    void rightClickIn(const QString &rowKey, const QString &name)
    {
        QQuickItem *target = inRow(rowKey, name);
        ASSERT_TRUE(target) << qPrintable(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
        view_test::drain();
    }
    // A row's menu is open.
    bool menuOpen() const
    {
        // The menu is looked up on each call and may not exist yet; a missing one counts as
        // closed.
        const QObject *menu = root()->findChild<QObject *>(QStringLiteral("rowMenu"));
        return menu && menu->property("visible").toBool();
    }
    // Clicks an item anywhere in the window, which menus and sheets need because their items
    // aren't inside a row. Unlike clickIn() it draws a frame first and also fails when the item
    // exists but is hidden.
    void clickOnScreen(const QString &name)
    {
        // The popup lays itself out on its first frame.
        grab();
        view_test::drain();
        QQuickItem *target = onScreen(name);
        ASSERT_TRUE(target && target->isVisible()) << qPrintable(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        view_test::drain();
    }

    // The item named `name` inside the row with the key; null when either is missing.
    QQuickItem *inRow(const QString &rowKey, const QString &name) const
    {
        // Rows carry the object name "row:" plus their key. A null here can mean that the list has
        // no such row or hasn't laid it out yet, so call settleList() after a change to the model.
        QQuickItem *row = item(QStringLiteral("row:") + rowKey);
        if (!row)
            return nullptr;
        // Walks the visual children depth first, starting with the row itself, and returns the
        // first match, visible or not. It is a std::function because the lambda calls itself by
        // name.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == name)
                return at;
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(row);
    }
    // A missing item and an empty text both give an empty string, so comparing with an empty text
    // doesn't prove that the item is there.
    QString textIn(const QString &rowKey, const QString &name) const
    {
        QQuickItem *found = inRow(rowKey, name);
        return found ? found->property("text").toString() : QString();
    }
    // True as soon as the item is a little opaque, so a running fade counts as shown; use
    // fadedIn() to wait for its end. isVisible() takes hidden parents into account, but the
    // opacity is only the item's own.
    bool shownIn(const QString &rowKey, const QString &name) const
    {
        QQuickItem *found = inRow(rowKey, name);
        return found && found->isVisible() && found->opacity() > 0;
    }
    // The item in the row has faded in whole (its animation runs on the real clock).
    bool fadedIn(const QString &rowKey, const QString &name) const
    {
        // Looks the item up again on every try, so a row that is rebuilt in the meantime does no
        // harm.
        return testing_support::eventually([&] {
            const QQuickItem *found = inRow(rowKey, name);
            return found && found->isVisible() && found->opacity() == 1;
        });
    }
    // Left-clicks the middle of an item in a row. The position is taken at the moment of the call,
    // so let the list settle first if the model has just changed.
    void clickIn(const QString &rowKey, const QString &name)
    {
        QQuickItem *target = inRow(rowKey, name);
        ASSERT_TRUE(target) << qPrintable(name);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        view_test::drain();
    }
    // The server row's notice badge has its popover open.
    bool popoverOpen(const QString &serverRow) const
    {
        QQuickItem *badge = inRow(serverRow, QStringLiteral("sandboxBadge"));
        return badge && badge->property("showing").toBool();
    }
    // An item anywhere in the window, popups' layer included; null when none.
    QQuickItem *onScreen(const QString &name) const
    {
        // Starts one level above the content item when it has a parent, so that layers lying
        // beside the content are searched as well.
        QQuickItem *top = window()->contentItem()->parentItem() ? window()->contentItem()->parentItem() : window()->contentItem();
        // A visible one first: a closed popup's items may linger until they are deleted.
        QQuickItem *hidden = nullptr;
        // Returns at the first visible match but only remembers a hidden one and searches on. With
        // a hidden and then a visible item of the same name, the visible one is found.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == name) {
                if (at->isVisible())
                    return at;
                // Keeps the first hidden match; later ones don't replace it.
                hidden = hidden ? hidden : at;
            }
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        QQuickItem *found = walk(top);
        // The result may be a hidden item, so a non-null pointer doesn't prove that something
        // shows; shownOnScreen() checks that too. Null means that no item of this name exists at
        // all.
        return found ? found : hidden;
    }
    // Reads the text even from a hidden item when there is no visible one, so check visibility
    // separately where it matters.
    QString textOnScreen(const QString &name) const
    {
        QQuickItem *found = onScreen(name);
        return found ? found->property("text").toString() : QString();
    }
    bool shownOnScreen(const QString &name) const
    {
        QQuickItem *found = onScreen(name);
        return found && found->isVisible();
    }
    // Lets the list take a change of the model and lay itself out again.
    void settleList()
    {
        // The first two calls let the model's change reach the view, the drawn frame makes the
        // list lay out its rows, and the last call handles what that layout set off. Item pointers
        // taken before this may belong to rows that are gone, so look them up again.
        settle();
        view_test::drain();
        grab();
        view_test::drain();
    }
};

// Doesn't touch the chatIcons setting, so it also shows that wrens are what a chat row wears by
// default.
TEST_F(SidebarViewTest, ChatRowsWearTheirWrenWithItsMarkInWrenStyle)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    ServerConnection &c = world->connection(s);
    SessionInfo waiting = chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::needsApproval, 0);
    SessionInfo quiet = chat(QStringLiteral("c2"), QStringLiteral("Quiet"), SessionStatus::idle, 0);
    c.setSessions({waiting, quiet});
    c.setState(ServerConnection::State::connected());
    loadSidebar();

    const QString one = uuidText(s.id) + QStringLiteral("/chat/c1");
    const QString two = uuidText(s.id) + QStringLiteral("/chat/c2");
    EXPECT_FALSE(shownIn(one, QStringLiteral("statusIcon")));
    ASSERT_TRUE(shownIn(one, QStringLiteral("rowWren")));
    QQuickItem *wren = inRow(one, QStringLiteral("rowWren"));
    QQuickItem *bird = inRow(one, QStringLiteral("wrenBird"));
    ASSERT_TRUE(bird);
    // The pose comes from the chat's status: needsApproval gives the needs_you bird.
    EXPECT_EQ(bird->property("pose").toString(), QStringLiteral("needs_you"));
    EXPECT_DOUBLE_EQ(bird->width(), 24) << "one point per sprite pixel at the sidebar's own size";
    // Its centre sits 8 points from the row's leading edge; the title starts at 24.
    const QPointF centre = wren->mapToItem(inRow(one, QStringLiteral("chatRow")), QPointF(wren->width() / 2, 0));
    // Only x is compared, so the point is taken at the top of the wren: half its width, mapped
    // into the row.
    EXPECT_DOUBLE_EQ(centre.x(), 8);
    EXPECT_DOUBLE_EQ(inRow(one, QStringLiteral("chatTitle"))->mapToItem(inRow(one, QStringLiteral("chatRow")), QPointF()).x(),
                     24);
    EXPECT_TRUE(shownIn(one, QStringLiteral("wrenBadge"))) << "the needs-you mark";
    EXPECT_FALSE(shownIn(two, QStringLiteral("wrenBadge"))) << "an idle chat has none";
}

TEST_F(SidebarViewTest, ChatsAndServersShowTheirTextsAndMarks)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    ServerConnection &c = world->connection(s);
    SessionInfo working = chat(QStringLiteral("c1"), QStringLiteral("Deploy the site"), SessionStatus::working, 0);
    // Times are set back from the world's clock, not the real one: 300 seconds reads as "5m ago"
    // and 20 seconds as "now", however long the test itself takes.
    working.updatedAt = world->time.clock.now().addingSeconds(-300);
    // This chat has no title, so its row falls back to "New chat".
    SessionInfo unread = chat(QStringLiteral("c2"), std::nullopt, SessionStatus::idle, 0);
    unread.unread = true;
    unread.updatedAt = world->time.clock.now().addingSeconds(-20);
    c.setSessions({unread, working});
    // The failure's text is what the server row shows as its status line.
    c.setState(ServerConnection::State::failed(QStringLiteral("Connection refused.")));
    // Plain chat icons: the rows show status symbols instead of wrens.
    world->defaults.setString(QStringLiteral("chatIcons"), QStringLiteral("plain"));
    loadSidebar();

    const QString server = QStringLiteral("server/") + uuidText(s.id);
    const QString one = uuidText(s.id) + QStringLiteral("/chat/c1");
    const QString two = uuidText(s.id) + QStringLiteral("/chat/c2");
    // Servers without a group stand under the group with an empty name, whose key is just "group/"
    // and whose heading reads "Servers".
    EXPECT_EQ(textIn(QStringLiteral("group/"), QStringLiteral("groupName")), QStringLiteral("Servers"));
    EXPECT_EQ(textIn(server, QStringLiteral("titleText")), QStringLiteral("alpha"));
    EXPECT_EQ(textIn(server, QStringLiteral("statusLine")), QStringLiteral("Connection refused."));
    EXPECT_TRUE(shownIn(server, QStringLiteral("reconnectButton")));
    EXPECT_FALSE(shownIn(server, QStringLiteral("reachability")));

    EXPECT_EQ(textIn(one, QStringLiteral("titleText")), QStringLiteral("Deploy the site"));
    EXPECT_EQ(inRow(one, QStringLiteral("statusIcon"))->property("name").toString(), QStringLiteral("bubble.left.fill"));
    EXPECT_EQ(textIn(one, QStringLiteral("chatTime")), QStringLiteral("5m ago"));
    EXPECT_EQ(textIn(two, QStringLiteral("titleText")), QStringLiteral("New chat"));
    EXPECT_EQ(textIn(two, QStringLiteral("chatTime")), QStringLiteral("now"));
    // A working chat's mark pulses; the others stand still.
    EXPECT_TRUE(shownIn(one, QStringLiteral("statusPulse")));
    EXPECT_FALSE(shownIn(one, QStringLiteral("statusSymbol")));
    EXPECT_TRUE(shownIn(two, QStringLiteral("statusSymbol")));
    EXPECT_FALSE(shownIn(two, QStringLiteral("statusPulse")));
    // An unread chat's title is set in demi-bold; the other chat was never marked unread and keeps
    // a different weight.
    EXPECT_EQ(inRow(two, QStringLiteral("titleText"))->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_NE(inRow(one, QStringLiteral("titleText"))->property("font").value<QFont>().weight(), QFont::DemiBold);

    // The row's time is written again on the app clock.
    world->time.clock.advanceSeconds(60);
    view_test::drain();
    // 20 and 60 seconds make 80, which rounds down to one minute. Nothing in the model changed, so
    // the new text comes from the clock alone.
    EXPECT_EQ(textIn(two, QStringLiteral("chatTime")), QStringLiteral("1m ago"));

    // The link comes up: the green dot replaces the button and the status line goes.
    c.setState(ServerConnection::State::noDaemon());
    settleList();
    EXPECT_TRUE(shownIn(server, QStringLiteral("reachabilityDot")));
    EXPECT_FALSE(shownIn(server, QStringLiteral("reconnectButton")));
    EXPECT_FALSE(shownIn(server, QStringLiteral("statusLine")));
}

TEST_F(SidebarViewTest, TheDraftsRowPreviewsWhatWasTypedWhileItIsOffScreen)
{
    // The engine must know the app model before the view loads, for parts that look it up there
    // instead of getting it as a property.
    EngineApp::set(engine(), world->app.get());
    const Server s = world->addServer(QStringLiteral("alpha"));
    app().newChat(s);
    ASSERT_NE(app().draft(), nullptr);
    app().draft()->setComposerText(QStringLiteral("  Check the <b>backups</b>\n"));
    // Hides the draft but doesn't discard it; its text stays and becomes the row's preview.
    app().setShowingDraft(false);
    loadSidebar();
    ASSERT_NE(item(QStringLiteral("draftRow")), nullptr);
    EXPECT_EQ(text(QStringLiteral("draftRowTitle")), QStringLiteral("New chat"));
    // The spaces and the line break around the text are trimmed, and the tags stay as typed: the
    // preview is plain text, not markup.
    EXPECT_EQ(text(QStringLiteral("draftPreview")), QStringLiteral("Check the <b>backups</b>"));
    app().setShowingDraft(true);
    view_test::drain();
    // With the draft open its text can be read there, so the row drops the preview.
    EXPECT_FALSE(visible(QStringLiteral("draftPreview")));
}

TEST_F(SidebarViewTest, ClickingARowSelectsItAndTheChevronFoldsTheServer)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    world->connection(s).setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 0)});
    loadSidebar();
    const QString chatKey = uuidText(s.id) + QStringLiteral("/chat/c1");
    clickIn(chatKey, QStringLiteral("chatRow"));
    EXPECT_EQ(app().selection(), (SessionSelection{s.id, QStringLiteral("c1")}));
    // The selected item's key has another form than the row's: "session:<id>/c1" here,
    // "<id>/chat/c1" for the row.
    EXPECT_EQ(root()->property("currentKey").toString(), QStringLiteral("session:") + uuidText(s.id) + QStringLiteral("/c1"));
    clickIn(QStringLiteral("server/") + uuidText(s.id), QStringLiteral("serverChevron"));
    EXPECT_TRUE(app().collapsedServers().contains(s.id));
    // The model has the fold at once, but the list removes the chat's row only after it has
    // settled.
    settleList();
    EXPECT_EQ(item(QStringLiteral("row:") + chatKey), nullptr);
}

TEST_F(SidebarViewTest, NoticesDismissAndComeBackFromTheBadge)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    // The notice is built from the server's hello: no sandbox on linux, with the reason that
    // becomes the caption.
    world->connection(s).setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("no user namespaces"))));
    loadSidebar();
    const QString server = QStringLiteral("server/") + uuidText(s.id);
    const QString notice = uuidText(s.id) + QStringLiteral("/notice/sandbox");
    EXPECT_EQ(textIn(notice, QStringLiteral("noticeTitle")), QStringLiteral("Agents here aren't sandboxed"));
    EXPECT_EQ(textIn(notice, QStringLiteral("noticeCaption")), QStringLiteral("no user namespaces"));
    EXPECT_EQ(textIn(notice, QStringLiteral("noticeAction")), QStringLiteral("Set Up…"));

    // The notice's action asks for the server's set-up.
    clickIn(notice, QStringLiteral("noticeTitle"));
    ASSERT_TRUE(app().requestedSheet());
    EXPECT_EQ(app().requestedSheet()->kind, SidebarSheet::Kind::setUp);
    // Clears the request by hand, as no window is there to take it up and open the sheet.
    app().setRequestedSheet(std::nullopt);

    clickIn(notice, QStringLiteral("dismissButton"));
    settleList();
    EXPECT_EQ(item(QStringLiteral("row:") + notice), nullptr);
    // The badge stays and offers the notice back.
    clickIn(server, QStringLiteral("sandboxBadge"));
    EXPECT_TRUE(popoverOpen(server));
    // The reason remains available in the badge's popover after its notice was dismissed.
    EXPECT_EQ(textOnScreen(QStringLiteral("popoverDetail")), QStringLiteral("no user namespaces"));
    EXPECT_TRUE(shownOnScreen(QStringLiteral("setUpButton")));
    ASSERT_TRUE(shownOnScreen(QStringLiteral("showAgainButton")));
    QQuickItem *showAgain = onScreen(QStringLiteral("showAgainButton"));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      showAgain->mapToScene(QPointF(showAgain->width() / 2, showAgain->height() / 2)).toPoint());
    settleList();
    EXPECT_FALSE(popoverOpen(server));
    // Showing the notice again undoes the dismissal and closes the popover in the same click.
    EXPECT_NE(item(QStringLiteral("row:") + notice), nullptr);
}

// The opposite of the linux case: on macos the popover offers no set-up, and no notice was
// dismissed that it could bring back. As the hello gives no reason, a fixed sentence stands in its
// place.
TEST_F(SidebarViewTest, ABadgeWithNothingToDoHasNoButtons)
{
    const Server s = world->addServer(QStringLiteral("mac"));
    world->connection(s).setHello(hello(QStringLiteral("macos"), sandbox(false)));
    loadSidebar();
    const QString server = QStringLiteral("server/") + uuidText(s.id);
    EXPECT_EQ(inRow(server, QStringLiteral("sandboxBadge"))->property("symbol").toString(), QStringLiteral("shield.slash"));
    clickIn(server, QStringLiteral("sandboxBadge"));
    EXPECT_TRUE(popoverOpen(server));
    EXPECT_EQ(textOnScreen(QStringLiteral("popoverDetail")), QStringLiteral("The Vantle Daemon didn't say why."));
    EXPECT_FALSE(shownOnScreen(QStringLiteral("setUpButton")));
    EXPECT_FALSE(shownOnScreen(QStringLiteral("showAgainButton")));
}

TEST_F(SidebarViewTest, AFoldedGroupSumsUpWhatWaitsInside)
{
    const Server a = world->addServer(QStringLiteral("a"), QStringLiteral("Lab"));
    QList<SessionInfo> chats;
    // Three chats, so that the folded group's count has to be a sum and not just a mark that
    // something waits.
    for (int i = 0; i < 3; ++i)
        chats << chat(QStringLiteral("w%1").arg(i), QStringLiteral("W"), SessionStatus::needsApproval, 0);
    world->connection(a).setSessions(chats);
    loadSidebar();
    const QString group = QStringLiteral("group/Lab");
    // While the group is open its chats show their own marks, so the group has none.
    EXPECT_FALSE(shownIn(group, QStringLiteral("waitingMark")));
    clickIn(group, QStringLiteral("groupChevron"));
    // Folds are kept by the group's name, which is the part of the row key after the slash.
    EXPECT_TRUE(app().folding().folded().contains(QStringLiteral("Lab")));
    settleList();
    EXPECT_TRUE(shownIn(group, QStringLiteral("waitingMark")));
    EXPECT_EQ(textIn(group, QStringLiteral("waitingCount")), QStringLiteral("3"));
    EXPECT_EQ(item(QStringLiteral("row:server/") + uuidText(a.id)), nullptr);
}

TEST_F(SidebarViewTest, ATitleWiderThanItsRoomSlidesAfterTheWait)
{
    // Loads the title alone, in a room of 60, with a property on the root that turns hovering on
    // from outside. No pointer has to move, and nothing else in the sidebar can affect the timing.
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Sidebar
Item {
    width: 80; height: 30
    SidebarTitle { objectName: "title"; width: 60; text: "A title far too long for the room"; hovering: hover }
    property bool hover: false
}
)"));
    EXPECT_TRUE(property(QStringLiteral("titleText"), "trailingFade").toBool());
    EXPECT_FALSE(property(QStringLiteral("titleText"), "leadingFade").toBool());
    root()->setProperty("hover", true);
    // 0.3 seconds is still inside the wait; the next 0.2 bring it to 0.5, past the 0.4 or so that
    // it lasts. The fades swap when the slide starts, so the test needn't wait for the animation
    // to end.
    world->time.clock.advanceSeconds(0.3);
    EXPECT_FALSE(property(QStringLiteral("titleText"), "leadingFade").toBool());
    world->time.clock.advanceSeconds(0.2);
    EXPECT_TRUE(property(QStringLiteral("titleText"), "leadingFade").toBool());
    EXPECT_FALSE(property(QStringLiteral("titleText"), "trailingFade").toBool());
}

// RowHighlight::make() computes a row's look from its arguments alone, so this needs no view. They
// are, in order: hovered, selected, the theme colour, dark mode and the primary colour.
TEST(RowHighlightRules, HoverWashAndThemedSelection)
{
    const QColor primary(Qt::black);
    // Hovered, not selected: the primary colour at 6 % (light) or 8 % (dark).
    RowHighlight h = RowHighlight::make(true, false, ThemeColor::fern, false, primary);
    // Fern has a palette, yet a hovered row gets the wash of the primary colour: the palette
    // matters only once the row is selected.
    EXPECT_EQ(h.opacity, 1);
    // The tolerance of 0.005 allows for rounding but still tells light from dark: 0.055 to 0.065
    // here, 0.075 to 0.085 below.
    EXPECT_NEAR(h.fill.alphaF(), 0.06, 0.005);
    EXPECT_NEAR(RowHighlight::make(true, false, ThemeColor::neutral, true, primary).fill.alphaF(), 0.08, 0.005);
    // A row neither hovered nor selected is hidden through the opacity, so its fill doesn't
    // matter.
    EXPECT_EQ(RowHighlight::make(false, false, ThemeColor::fern, false, primary).opacity, 0);
    // Selected without a palette: the list's own selection, a grey wash stronger than the hover's,
    // hovered or not, with the text in its usual colours.
    for (const bool lit : {false, true}) {
        h = RowHighlight::make(lit, true, ThemeColor::neutral, false, primary);
        EXPECT_EQ(h.opacity, 1);
        EXPECT_GT(h.fill.alphaF(), 0.06);
        EXPECT_TRUE(h.gradient.isEmpty());
        EXPECT_FALSE(h.onAccentText);
    }
    // Selected with a palette: its fill whether hovered or not, and on-accent text.
    h = RowHighlight::make(false, true, ThemeColor::fern, false, primary);
    EXPECT_EQ(h.opacity, 1);
    EXPECT_TRUE(h.onAccentText);
    EXPECT_EQ(h.fill.alphaF(), 1);
}

} // namespace

// Follows two choices from the menu to the host: Rename leaves an action for the host to carry
// out, New Window sends a signal.
TEST_F(SidebarViewTest, ARightClickOnAChatOpensItsMenuAndAChoiceReachesTheActionHost)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    ServerConnection &c = world->connection(s);
    c.setHello(hello(QStringLiteral("linux"), std::nullopt));
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 0)});
    c.setTerminals({terminal(QStringLiteral("shell"), 0, QStringLiteral("c1"))});
    SessionActionHost host(app());
    // The spy has to listen before anything is clicked, as signals sent earlier aren't counted.
    QSignalSpy windows(&host, &SessionActionHost::openWindowRequested);
    loadSidebar(QSize(320, 700), &host);
    const QString chatKey = uuidText(s.id) + QStringLiteral("/chat/c1");

    rightClickIn(chatKey, QStringLiteral("chatRow"));
    ASSERT_TRUE(menuOpen());
    EXPECT_TRUE(onScreen(QStringLiteral("entry:Archive")));
    EXPECT_TRUE(onScreen(QStringLiteral("entry:Fork")));
    // The right click's menu is the plain chat menu: the row's own entries stay in its button.
    EXPECT_FALSE(onScreen(QStringLiteral("entry:Hide Opened Items")));
    clickOnScreen(QStringLiteral("entry:Rename\u2026"));
    ASSERT_TRUE(host.action().has_value());
    // The action's id joins what is done with the chat's id, and the title field starts with the
    // chat's present title.
    EXPECT_EQ(host.action()->id(), QStringLiteral("rename-c1"));
    EXPECT_EQ(host.newTitle(), QStringLiteral("Deploy"));
    // Ends the rename before the next right click, so that its action isn't still open while the
    // second menu is used.
    host.dismiss();
    settle();
    view_test::drain();

    // New Window asks for the chat's own window; so does a double click on the row.
    rightClickIn(chatKey, QStringLiteral("chatRow"));
    clickOnScreen(QStringLiteral("entry:New Window"));
    ASSERT_EQ(windows.count(), 1);
    // The signal carries the kind of window, the server's id as text and the chat's id.
    EXPECT_EQ(windows.first(), (QVariantList{QStringLiteral("session"), uuidText(s.id), QStringLiteral("c1")}));
    QQuickItem *row = inRow(chatKey, QStringLiteral("chatRow"));
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier,
                       row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    view_test::drain();
    // Exactly one more than before: the double click asks for one window, not one for each of its
    // two presses.
    EXPECT_EQ(windows.count(), 2);
}

TEST_F(SidebarViewTest, TheRowsMenuButtonAddsItsOwnEntries)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    ServerConnection &c = world->connection(s);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 0)});
    c.setTerminals({terminal(QStringLiteral("shell"), 0, QStringLiteral("c1"))});
    SessionActionHost host(app());
    loadSidebar(QSize(320, 700), &host);
    const QString chatKey = uuidText(s.id) + QStringLiteral("/chat/c1");
    const QString terminalKey = uuidText(s.id) + QStringLiteral("/terminal/shell");

    // The button shows on the hovered row (once it has faded in).
    root()->setProperty("hoverOverride", QStringLiteral("session:") + uuidText(s.id) + QStringLiteral("/c1"));
    // The button fades in on the real clock, so advancing the manual one wouldn't help; the test
    // polls until it is fully shown before clicking.
    ASSERT_TRUE(fadedIn(chatKey, QStringLiteral("menuButton")));
    clickIn(chatKey, QStringLiteral("menuButton"));
    ASSERT_TRUE(menuOpen());
    EXPECT_TRUE(onScreen(QStringLiteral("entry:New Window")));
    clickOnScreen(QStringLiteral("entry:Hide Opened Items"));
    EXPECT_TRUE(app().foldedChatOpenings().contains(SidebarFolding::chatOpeningsKey(s.id, QStringLiteral("c1"))));
    // Opens the chat's items again. The terminal belongs to this chat, so its row, needed next, is
    // hidden as long as they are folded.
    app().setFoldedChatOpenings({});
    settleList();

    root()->setProperty("hoverOverride", QStringLiteral("terminal:") + uuidText(s.id) + QStringLiteral("/shell"));
    ASSERT_TRUE(fadedIn(terminalKey, QStringLiteral("menuButton")));
    clickIn(terminalKey, QStringLiteral("menuButton"));
    EXPECT_TRUE(onScreen(QStringLiteral("entry:Close")));
    clickOnScreen(QStringLiteral("entry:Move to Server"));
    // Moving takes the terminal out of its chat, so it can now be selected itself; choosing a
    // terminal that still has a chat selects the chat instead.
    EXPECT_EQ(app().terminalSelection(), (TerminalSelection{s.id, QStringLiteral("shell")}));
}

// A page's row: its menu (from a right click) acts on that page, and the waiting dot shows over
// its symbol while the agent asks there.
TEST_F(SidebarViewTest, APagesRowMenuActsOnItsPage)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    world->connection(s).setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 0)});
    // The page is opened at the server and for no chat, so its row key holds just the server's id
    // and the page's.
    const BrowserItem page = app().browserItems().open(BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:5173/"))),
                                                       s.id, std::nullopt);
    QList<QUrl> opened;
    // Replaces the call that hands an address to the desktop, so that the test can't start a real
    // browser.
    app().systemBrowser = [&](const QUrl &url) { opened << url; };
    loadSidebar();
    const QString key = uuidText(s.id) + QStringLiteral("/browser/") + uuidText(page.id);
    ASSERT_TRUE(shownIn(key, QStringLiteral("browserRow")));
    EXPECT_FALSE(shownIn(key, QStringLiteral("rowWaitingDot")));

    rightClickIn(key, QStringLiteral("browserRow"));
    grab();
    view_test::drain();
    // This menu names its entries by action word, such as copyDiagnostics, and keeps the label in
    // title. The chat's menu above is searched by label.
    QQuickItem *diagnostics = onScreen(QStringLiteral("entry:copyDiagnostics"));
    ASSERT_TRUE(diagnostics && diagnostics->isVisible());
    EXPECT_EQ(diagnostics->property("title").toString(), QStringLiteral("Copy Diagnostics"));
    clickOnScreen(QStringLiteral("entry:close"));
    settleList();
    // Close removes the page from the store, not only its row from the list.
    EXPECT_FALSE(app().browserItems().item(page.id));

    // The first page is closed, so the question needs a new one.
    const BrowserItem asked = app().browserItems().open(BrowserItem::Kind::web(QUrl(QStringLiteral("https://example.com/"))),
                                                        s.id, std::nullopt);
    BrowserAgent::AccessAsk ask;
    ask.id = QUuid::createUuid();
    // The question is tied to its page by this id; it is what brings the dot to that row and no
    // other.
    ask.itemID = asked.id;
    ask.words = QStringLiteral("Deploy wants to read example.com");
    app().browserAgent().putAsk(ask);
    settleList();
    EXPECT_TRUE(shownIn(uuidText(s.id) + QStringLiteral("/browser/") + uuidText(asked.id), QStringLiteral("rowWaitingDot")));
}

// A saved forward's row: its menu (from a right click) acts on that forward.
TEST_F(SidebarViewTest, AForwardsRowMenuActsOnItsForward)
{
    const Server s = world->addServer(QStringLiteral("alpha"));
    SavedForward web = SavedForward::newFor(s.id);
    web.name = QStringLiteral("Web");
    app().forwards().put(web);
    // Forwards start folded, so without this the list would have no row to click.
    SidebarFolding::setForwardsExpanded(app(), s.id, true);
    loadSidebar();
    const QString key = uuidText(s.id) + QStringLiteral("/forward/") + uuidText(web.id);
    ASSERT_TRUE(shownIn(key, QStringLiteral("forwardRow")));

    rightClickIn(key, QStringLiteral("forwardRow"));
    grab();
    view_test::drain();
    ASSERT_TRUE(onScreen(QStringLiteral("entry:start")));
    EXPECT_TRUE(onScreen(QStringLiteral("entry:edit")));
    // Served through the VPN: the first time, the privacy sheet asks for it.
    clickOnScreen(QStringLiteral("entry:serveVPN"));
    ASSERT_TRUE(testing_support::eventually([&] { return app().requestedSheet().has_value(); }));
    // The notice holds the forward's id, so the sheet knows what to go on with once it is
    // accepted.
    EXPECT_EQ(app().requestedSheet()->notice, TunnelNotice::forward(web.id));
}

// Where only sudo with a password installs the helper, the sheet over the window asks for it and
// hands what is typed to the install; a wrong one keeps it open with what went wrong; Escape
// closes it and it opens again when asked.
TEST_F(SidebarViewTest, ThePasswordSheetHandsWhatIsTypedToTheHelpersInstall)
{
    // Marks the privacy sheet as already seen; otherwise it would come first and the click on the
    // picker wouldn't get as far as the install.
    world->defaults.setBool(QStringLiteral("tunnel.privacyShown"), true);
    const Server s = world->addServer(QStringLiteral("alpha"));
    // The server's VPN row appears in the list only once it is remembered.
    app().tunnel().rememberRow(s.id);
    // With the helper missing, turning the VPN on has to install it first, and that is what leads
    // to the password.
    world->helperInstall->isInstalled = false;
    loadSidebar();
    const QString vpnKey = uuidText(s.id) + QStringLiteral("/vpn");
    clickIn(vpnKey, QStringLiteral("segment1"));
    settleList();
    // The test plays the installer: each finish() call gives the outcome of the attempt that is
    // running, here that sudo wants a password.
    world->helperInstall->finish({HelperInstall::Outcome::Kind::needsPassword, QStringLiteral("sudo asks for your password.")});
    settleList();
    ASSERT_TRUE(testing_support::eventually([&] { return onScreen(QStringLiteral("helperPassword")) != nullptr; }));
    // Sends one key click per character to the window, which passes it to the item with the focus.
    // The first call works without setting the focus, so it also shows that the sheet puts it in
    // the field.
    const auto typeIn = [&](const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    };
    typeIn("wrong");
    clickOnScreen(QStringLiteral("helperPasswordInstall"));
    settleList();
    // Exactly one password has reached the install, byte for byte as typed.
    ASSERT_EQ(world->helperInstall->passwords, QList<QByteArray>{QByteArrayLiteral("wrong")});
    // Checked before the install has answered: the field is emptied on sending, not on the result.
    EXPECT_EQ(onScreen(QStringLiteral("helperPassword"))->property("text").toString(), QString()) << "the field is emptied";
    world->helperInstall->finish({HelperInstall::Outcome::Kind::wrongPassword, {}});
    settleList();
    ASSERT_NE(onScreen(QStringLiteral("helperPasswordMistake")), nullptr);
    EXPECT_EQ(onScreen(QStringLiteral("helperPasswordMistake"))->property("text").toString(),
              QStringLiteral("sudo didn't accept that password. Try again."));
    // Saves a picture of the sheet only when the variable names a folder; in a normal run it does
    // nothing.
    if (const QString folder = qEnvironmentVariable("VANTLE_E2E_PICTURES"); !folder.isEmpty())
        grab().save(folder + QStringLiteral("/helper-password.png"));

    // Escape closes it unanswered; the card's Enter Password… opens it again.
    QTest::keyClick(window(), Qt::Key_Escape);
    settleList();
    // Escape ends the question itself and not only the sheet, so it has to be asked anew to come
    // back.
    EXPECT_FALSE(app().directTunnel().passwordAsk().asking());
    app().directTunnel().askPassword();
    settleList();
    ASSERT_TRUE(testing_support::eventually([&] { return onScreen(QStringLiteral("helperPassword")) != nullptr; }));
    // Puts the focus in the field of the reopened sheet, so that the typed keys are sure to land
    // there.
    onScreen(QStringLiteral("helperPassword"))->forceActiveFocus();
    typeIn("right");
    // The Return key sends the password as the Install button did.
    QTest::keyClick(window(), Qt::Key_Return);
    settleList();
    // The second entry, after "wrong". value() gives an empty array when there is none, so a
    // password that never arrived fails the check instead of crashing.
    EXPECT_EQ(world->helperInstall->passwords.value(1), QByteArrayLiteral("right"));
    world->helperInstall->finish({HelperInstall::Outcome::Kind::installed, {}});
    settleList();
    // onScreen() also finds hidden items, so null means that the field has been deleted and not
    // just hidden. That can take a while after closing, hence the polling.
    EXPECT_TRUE(testing_support::eventually([&] { return onScreen(QStringLiteral("helperPassword")) == nullptr; }));
}

TEST_F(SidebarViewTest, TheVPNRowsPickerTurnsItOnAndTheKeyboardHidesTheRow)
{
    // Skips the privacy sheet, so that the click on the picker acts at once.
    world->defaults.setBool(QStringLiteral("tunnel.privacyShown"), true);
    const Server s = world->addServer(QStringLiteral("alpha"));
    app().tunnel().rememberRow(s.id);
    loadSidebar();
    const QString vpnKey = uuidText(s.id) + QStringLiteral("/vpn");
    ASSERT_TRUE(shownIn(vpnKey, QStringLiteral("serverVPNRow")));
    EXPECT_EQ(inRow(vpnKey, QStringLiteral("vpnIcon"))->property("name").toString(),
              QStringLiteral("network.badge.shield.half.filled"));
    // While the VPN is off the row has no status line; it appears with "Connecting…" once a mode
    // is picked.
    EXPECT_FALSE(shownIn(vpnKey, QStringLiteral("vpnStatus")));

    clickIn(vpnKey, QStringLiteral("segment2"));
    settleList();
    EXPECT_EQ(app().tunnel().work().routeServer(), s.id);
    // segment2 stands for the network mode, and the plan is routed through the server whose row
    // was clicked.
    EXPECT_EQ(app().tunnel().work().plan->mode, TunnelPlan::Mode::network);
    EXPECT_EQ(inRow(vpnKey, QStringLiteral("vpnIcon"))->property("name").toString(), QStringLiteral("lock.shield.fill"));
    EXPECT_EQ(textIn(vpnKey, QStringLiteral("vpnStatus")), QStringLiteral("Connecting…"));

    // Delete on the focused row hides it and turns the VPN through it off.
    inRow(vpnKey, QStringLiteral("serverVPNRow"))->forceActiveFocus();
    // The key goes to the item with the focus, so the row must have taken it in the line before.
    QTest::keyClick(window(), Qt::Key_Delete);
    settleList();
    EXPECT_FALSE(app().tunnel().rows().contains(s.id));
    // Hiding the row must also drop the plan; otherwise the VPN would go on with no row left to
    // turn it off.
    EXPECT_FALSE(app().tunnel().work().plan.has_value());
    EXPECT_FALSE(item(QStringLiteral("row:") + vpnKey));
}
