// The control over a chat's web tab and the agent's pointer: when the control steps aside, what
// it says, its width and corner, the scrolling of its text, Stop, and where the pointer stands.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "browser/web/views/AgentControlModel.h"
#include "browser/web/views/AgentPointerModel.h"
#include "core/Defaults.h"
#include "servers/views/EngineApp.h"

#include <QDir>

#include <cmath>
#include <limits>

namespace {

using Access = AgentAccess::Access;

class AgentControlTest : public ViewTest {
protected:
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("Alpha"));
    const QString chat = QStringLiteral("chat-a");
    const QUrl docs{QStringLiteral("https://docs.example/guide")};
    QUuid here = QUuid::createUuid();
    QUuid other = QUuid::createUuid();
    AgentControlModel control;

    void SetUp() override
    {
        ViewTest::SetUp();
        fixture.usedKeys << QString::fromLatin1(AgentControlModel::cornerKey) << QStringLiteral("browser.agentAccess")
                         << QStringLiteral("browser.agentAccessFrom") << QStringLiteral("browser.agentAccessChats");
        fixture.app->connection(server.id).setSessions({ViewTestApp::chat(chat, QStringLiteral("Fix the build"))});
        QList<BrowserItem> items;
        for (const QUuid &id : {here, other}) {
            BrowserItem item;
            item.id = id;
            item.serverID = server.id;
            item.kind = BrowserItem::Kind::web(docs);
            item.fromChat = chat;
            items << item;
        }
        fixture.app->browserItems().setItems(items);
        control.setApp(fixture.app.get());
        control.setItemID(uuidText(here));
        control.setUrl(docs);
    }
    BrowserAgent &agent() { return fixture.app->browserAgent(); }
    void ask(const QUuid &item)
    {
        BrowserAgent::AccessAsk a;
        a.id = QUuid::createUuid();
        a.itemID = item;
        a.words = QStringLiteral("Fix the build wants to read docs.example");
        agent().putAsk(a);
    }
    void work(const QUuid &item, const QString &doing = QStringLiteral("Clicking “Save”"))
    {
        agent().setActivity(item, BrowserAgent::Activity{QStringLiteral("Fix the build"), doing, QUuid::createUuid()});
    }
};

TEST_F(AgentControlTest, StepsAsideForTheChatsAsksUnlessWorkingHereWithoutAsking)
{
    struct Case {
        const char *name;
        bool askHere, askElsewhere, workingHere;
        bool shown;
    };
    const Case cases[] = {
        {"nothing waits, at rest", false, false, false, true},
        {"nothing waits, working", false, false, true, true},
        {"an ask here", true, false, true, false},
        {"an ask here, at rest", true, false, false, false},
        {"an ask in another tab, working here", false, true, true, true},
        {"an ask in another tab, at rest", false, true, false, false},
    };
    for (const Case &c : cases) {
        for (const QUuid &id : {here, other}) {
            agent().stop(id);
            if (const auto waiting = agent().waitingAsk(id))
                agent().endAsk(std::get<BrowserAgent::AccessAsk>(*waiting).id);
        }
        if (c.askHere)
            ask(here);
        if (c.askElsewhere)
            ask(other);
        if (c.workingHere)
            work(here);
        EXPECT_EQ(control.shown(), c.shown) << c.name;
    }

    // A blank page or a page no chat opened has no control.
    control.setUrl(QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(control.shown());
}

TEST_F(AgentControlTest, SaysHowFarTheAgentMayGoOrWhatItIsDoing)
{
    using State = AgentControlModel::State;
    struct Case {
        State state;
        const char *text;
    };
    const Case cases[] = {
        {{false, Access::off, {}, {}}, "Agent Off"},
        {{false, Access::look, {}, {}}, "Can Look"},
        {{false, Access::drive, {}, {}}, "Can Drive"},
        {{false, Access::driveAny, {}, {}}, "Any Site"},
        {{true, Access::look, QStringLiteral("Fix the build"), QStringLiteral("Clicking “Save”")},
         "Fix the build is clicking “Save”"},
        {{true, Access::off, QStringLiteral("Fix the build"), QString()}, "Fix the build is "},
    };
    for (const Case &c : cases) {
        const auto [lead, rest] = AgentControlModel::labelParts(c.state);
        EXPECT_EQ(lead + rest, QString::fromUtf8(c.text));
        EXPECT_EQ(lead, c.state.working ? c.state.name : QString()) << c.text;
    }

    // From the agent's tables: the access on the site, then the work in this tab.
    EXPECT_EQ(control.label(), QStringLiteral("Agent Off"));
    EXPECT_EQ(control.fill(), QStringLiteral("glass"));
    agent().access().setAccess(Access::look, docs, chat, AgentAccess::AccessSource::person, false);
    EXPECT_EQ(control.label(), QStringLiteral("Can Look"));
    EXPECT_EQ(control.fill(), QStringLiteral("blue"));
    EXPECT_EQ(control.symbol(), QStringLiteral("eye"));
    work(other);
    EXPECT_FALSE(control.working());
    work(here, QStringLiteral("Reading the page"));
    EXPECT_TRUE(control.working());
    EXPECT_EQ(control.label(), QStringLiteral("Fix the build is reading the page"));
    EXPECT_EQ(control.fill(), QStringLiteral("green"));
    EXPECT_EQ(control.stopTip(), QStringLiteral("Stop Fix the build here: it can look, not act (Ctrl+.)"));

    // Stop ends the work in this tab only, and the chat may then at most look.
    control.stop();
    EXPECT_FALSE(agent().driving().contains(here));
    EXPECT_TRUE(agent().driving().contains(other));
    EXPECT_EQ(control.label(), QStringLiteral("Can Look"));
}

TEST_F(AgentControlTest, KeepsToItsWidthAndGoesToTheCornerItIsFlungTo)
{
    for (const auto &[page, widest] : {std::pair{0.0, 420.0}, {100.0, 66.0}, {40.0, 8.0}, {20.0, 0.0}, {1000.0, 660.0}})
        EXPECT_DOUBLE_EQ(AgentControlModel::maximumWidth(page), widest) << page;
    control.setAreaWidth(119);
    EXPECT_DOUBLE_EQ(control.areaWidth(), 100);

    struct Case {
        const char *from;
        double predicted;
        const char *to;
    };
    const Case cases[] = {{"trailing", -81, "leading"}, {"trailing", -80, "trailing"}, {"leading", 81, "trailing"},
                          {"leading", 80, "leading"},   {"middle", -81, "leading"},    {"middle", 0, "trailing"}};
    for (const Case &c : cases)
        EXPECT_EQ(AgentControlModel::cornerAfterDrag(QString::fromLatin1(c.from), c.predicted), QString::fromLatin1(c.to))
            << c.from << " " << c.predicted;

    // A short drag flung fast goes over; the corner is kept for every tab.
    const QString key = QString::fromLatin1(AgentControlModel::cornerKey);
    Defaults::shared().setString(key, QStringLiteral("middle"));
    EXPECT_EQ(control.corner(), QStringLiteral("trailing"));
    control.settleDrag(-30, -400);
    EXPECT_EQ(Defaults::shared().stringValue(key), QStringLiteral("leading"));
    AgentControlModel another;
    EXPECT_EQ(another.corner(), QStringLiteral("leading"));
    control.settleDrag(70, 0);
    EXPECT_EQ(control.corner(), QStringLiteral("leading"));
}

TEST(MarqueeTest, ScrollsAcrossAndBackAndFadesWhereTextIsHidden)
{
    // With 60 points too many a cycle lasts 7 seconds.
    for (const auto &[t, offset] :
         {std::pair{0.0, 0.0}, {1.0, 0.0}, {2.5, 30.0}, {3.5, 60.0}, {5.0, 60.0}, {6.0, 30.0}, {7.0, 0.0}, {9.5, 30.0}})
        EXPECT_NEAR(MarqueeModel::scrollOffset(60, t), offset, 1e-9) << t;
    EXPECT_EQ(MarqueeModel::scrollOffset(0, 5), 0);

    MarqueeModel marquee;
    marquee.setOverflow(0.9);
    marquee.setElapsed(2.5);
    EXPECT_FALSE(marquee.moving());
    EXPECT_EQ(marquee.offset(), 0);
    EXPECT_FALSE(marquee.fadeLeading());
    EXPECT_FALSE(marquee.fadeTrailing()) << "a text that fits neither moves nor fades";
    marquee.setOverflow(60);
    marquee.setElapsed(0);
    EXPECT_FALSE(marquee.fadeLeading());
    EXPECT_TRUE(marquee.fadeTrailing());
    marquee.setElapsed(2.5);
    EXPECT_TRUE(marquee.fadeLeading());
    EXPECT_TRUE(marquee.fadeTrailing());
    marquee.setElapsed(4);
    EXPECT_TRUE(marquee.fadeLeading());
    EXPECT_FALSE(marquee.fadeTrailing());
}

TEST_F(AgentControlTest, ThePointerStandsWhereTheAgentActsWhileItWorks)
{
    AgentPointerModel pointer;
    pointer.setApp(fixture.app.get());
    pointer.setItemID(uuidText(here));
    EXPECT_FALSE(pointer.shown());
    agent().pointAt(here, QPointF(0.25, 0.75));
    EXPECT_FALSE(pointer.shown()) << "a point alone, with no work in the tab";
    work(here);
    ASSERT_TRUE(pointer.shown());
    EXPECT_DOUBLE_EQ(pointer.x(), 0.25);
    EXPECT_DOUBLE_EQ(pointer.y(), 0.75);
    EXPECT_EQ(pointer.chatID(), chat);
    EXPECT_EQ(pointer.serverID(), uuidText(server.id));
    // A point off the page stands at its edge; one badly measured is not drawn.
    agent().pointAt(here, QPointF(1.4, -2));
    EXPECT_EQ(QPointF(pointer.x(), pointer.y()), QPointF(1, 0));
    agent().pointAt(here, QPointF(std::numeric_limits<double>::quiet_NaN(), 0.5));
    EXPECT_EQ(QPointF(pointer.x(), pointer.y()), QPointF(1, 0));
    agent().stop(here);
    EXPECT_FALSE(pointer.shown());
    EXPECT_FALSE(agent().pointers().contains(here));

    for (const auto &[scale, size, pixels] : {std::tuple{2.0, 20, 2}, {1.0, 20, 1}, {1.0, 30, 1}, {3.0, 20, 3}, {2.0, 0, 1}})
        EXPECT_EQ(AgentPointerModel::devicePixels(scale, size), pixels) << scale << " " << size;
    const QList<QPointF> big = AgentPointerModel::arrowOutline(28, 42);
    ASSERT_EQ(big.size(), 7);
    EXPECT_EQ(big.first(), QPointF(0, 0)) << "the tip";
    EXPECT_EQ(big[3], QPointF(14.4, 40));
    EXPECT_EQ(big.last(), QPointF(26, 24.4));
}

// Over the page: the control at rest, then working with Stop and the pointer with the wren.
TEST_F(AgentControlTest, TheOverlayShowsTheControlAndThePointer)
{
    EngineApp::set(engine(), fixture.app.get());
    loadSource(QStringLiteral(R"(
import QtQuick
import Vantle.Web
Rectangle {
    width: 640
    height: 400
    color: "#f4f4f4"
    AgentOverlay { anchors.fill: parent; itemID: "%1"; url: "%2" }
}
)")
                   .arg(uuidText(here), docs.toString())
                   .toUtf8(),
               QSize(640, 400));
    ASSERT_TRUE(visible(QStringLiteral("agentControl")));
    EXPECT_FALSE(visible(QStringLiteral("agentStop")));
    EXPECT_TRUE(visible(QStringLiteral("agentControlMenu")));
    EXPECT_FALSE(visible(QStringLiteral("agentPointer")));
    const QRectF capsule =
        item(QStringLiteral("agentCapsule"))->mapRectToScene(item(QStringLiteral("agentCapsule"))->boundingRect());
    EXPECT_NEAR(capsule.right(), 640 - 16, 1) << "bottom-trailing at first";
    EXPECT_NEAR(capsule.bottom(), 400 - 16, 1);

    agent().access().setAccess(Access::drive, docs, chat, AgentAccess::AccessSource::person, false);
    work(here, QStringLiteral("Typing into the search field of a page with a long name"));
    agent().pointAt(here, QPointF(0.5, 0.25));
    ASSERT_TRUE(
        view_test::waitFor([&] { return visible(QStringLiteral("agentStop")) && visible(QStringLiteral("agentPointer")); }));
    EXPECT_FALSE(visible(QStringLiteral("agentControlMenu")));
    ASSERT_TRUE(view_test::waitFor([&] {
        const QQuickItem *mark = item(QStringLiteral("agentPointerMark"));
        return mark->mapToScene(QPointF(0, 0)) == QPointF(320, 100);
    }));
    EXPECT_TRUE(visible(QStringLiteral("agentPointerWren")));
    QDir().mkpath(QStringLiteral("screens"));
    grab().save(QStringLiteral("screens/agent-control-working.png"));

    click(QStringLiteral("agentStop"));
    EXPECT_FALSE(agent().driving().contains(here));
    EXPECT_EQ(agent().access().access(chat, docs), Access::look);
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("agentPointer")); }));
}

} // namespace
