// The port forward views offscreen: a forward's page as it starts and runs, its placeholder once
// the forward is gone, the editor sheet over a new forward, and a link's QR sheet.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "forwards/ForwardRunner.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeForwards.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// Each test gets its own app with one server, "box", and a fake starter. Tests put the app into a
// state first, load a view by module and name, and then find its items by object name.
class ForwardViewTest : public ViewTest {
protected:
    ViewTestApp fixture;
    // Members are initialised in the order they are declared, so fixture has to stay above box,
    // which is made from it.
    Server box = fixture.add(QStringLiteral("box"));
    FakeStarter starter;

    void SetUp() override
    {
        ViewTest::SetUp();
        EngineApp::set(engine(), fixture.app.get());
        // Starting a forward from a page now goes through the fake starter, where a test sets the
        // port to open and reaches what was opened.
        fixture.app->forwardRunner().setStarter(starter.starter());
    }

    // Puts the forward in the store before selecting it, then returns the copy the store holds, so
    // a test that goes on editing starts from the stored values.
    SavedForward saved(SavedForward::Kind kind = SavedForward::Kind::local)
    {
        SavedForward f = SavedForward::newFor(box.id);
        f.name = QStringLiteral("Web");
        f.kind = kind;
        fixture.app->forwards().put(f);
        fixture.app->setForwardSelection(ForwardSelection{box.id, f.id});
        return *fixture.app->forwards().forward(f.id);
    }
};

} // namespace

TEST_F(ForwardViewTest, APageShowsItsForwardStartingAndRunning)
{
    const SavedForward web = saved();
    // The view gets no properties here; it finds its forward through the selection made in
    // saved().
    ASSERT_NE(load(QStringLiteral("Vantle.Forwards"), QStringLiteral("ForwardDetailView"), {}, QSize(800, 700)), nullptr);
    EXPECT_TRUE(visible(QStringLiteral("forwardPage")));
    EXPECT_FALSE(visible(QStringLiteral("forwardPlaceholder")));
    EXPECT_EQ(text(QStringLiteral("pageTitle")), "Web");
    EXPECT_EQ(text(QStringLiteral("statusText")), "Stopped");
    EXPECT_EQ(text(QStringLiteral("addressText")), "localhost:3000");
    EXPECT_EQ(text(QStringLiteral("startStopLabel")), "Start");
    // A stopped forward shows its Open button greyed out, so visible and enabled are checked
    // apart.
    EXPECT_TRUE(visible(QStringLiteral("openButton")));
    EXPECT_FALSE(enabled(QStringLiteral("openButton")));
    EXPECT_FALSE(visible(QStringLiteral("trafficSection")));
    EXPECT_FALSE(visible(QStringLiteral("proxySection")));

    // The port is queued before the click that uses it. It differs from the saved 3000, so
    // "localhost:3007" below can only come from the running forward.
    starter.openNext(3007);
    click(QStringLiteral("startStopButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("statusRunning")); }));
    EXPECT_EQ(text(QStringLiteral("addressText")), "localhost:3007");
    EXPECT_TRUE(enabled(QStringLiteral("openButton")));
    EXPECT_TRUE(visible(QStringLiteral("trafficSection")));
    EXPECT_EQ(text(QStringLiteral("startStopLabel")), "Stop");
    EXPECT_FALSE(visible(QStringLiteral("warningRow")));
    // The problem is set on a forward that is already running, so the warning has to follow a
    // status change and not just the start.
    starter.opened.back()->change([](ForwardStatus &s) { s.problem = QStringLiteral("Couldn't reach localhost:3000"); });
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("warningRow")); }));
    EXPECT_EQ(text(QStringLiteral("warningText")), "Couldn't reach localhost:3000");

    // Deleted elsewhere: the placeholder says so.
    fixture.app->forwards().remove(web.id);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("forwardPlaceholder")); }));
    EXPECT_FALSE(visible(QStringLiteral("forwardPage")));
}

TEST_F(ForwardViewTest, AProxysPageHelpsWithTheProxyAndSaysItListensOnTheNetwork)
{
    SavedForward proxy = saved(SavedForward::Kind::dynamic);
    proxy.listenHost = QStringLiteral("0.0.0.0");
    fixture.app->forwards().put(proxy);
    ASSERT_NE(load(QStringLiteral("Vantle.Forwards"), QStringLiteral("ForwardDetailView"), {}, QSize(800, 700)), nullptr);
    EXPECT_TRUE(visible(QStringLiteral("proxySection")));
    EXPECT_EQ(text(QStringLiteral("proxyHelp")), SavedForward::socksHint());
    EXPECT_FALSE(visible(QStringLiteral("openButton")));
    EXPECT_TRUE(visible(QStringLiteral("exposureRow")));
}

TEST_F(ForwardViewTest, TheEditorSheetLaysOutANewForward)
{
    // The sheet is loaded without properties, so what it edits is set on the app first. The server
    // is already known here, which is why its row stays hidden.
    fixture.app->setEditingForward(ForwardEditing::newForward(box.id));
    ASSERT_NE(load(QStringLiteral("Vantle.Forwards"), QStringLiteral("ForwardEditorSheet"), {}, QSize(700, 800)), nullptr);
    EXPECT_EQ(property(QStringLiteral("forwardEditor"), "title").toString(), "New Forwarding");
    EXPECT_FALSE(visible(QStringLiteral("serverRow")));
    EXPECT_EQ(text(QStringLiteral("portLabel0")), "Port on box");
    EXPECT_EQ(text(QStringLiteral("portField0")), "3000");
    EXPECT_EQ(text(QStringLiteral("nameField")), "Port 3000");
    EXPECT_TRUE(visible(QStringLiteral("advancedSection")));

    // The keyboard starts in the first port.
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("portField0"))->hasActiveFocus(); }));

    // The "Advanced" disclosure sits inside its card, closed and opened.
    const auto insideAdvanced = [&](const QString &name) {
        QQuickItem *section = item(QStringLiteral("advancedSection"));
        QQuickItem *inner = item(name);
        // The inner item's rectangle is moved into the section's coordinates, so its top and
        // bottom can be held against the card's own edges. An item without height counts as not
        // inside, so a collapsed one can't pass.
        const QRectF r = inner->mapRectToItem(section, QRectF(0, 0, inner->width(), inner->height()));
        return inner->height() > 0 && r.top() > 0 && r.bottom() < section->height();
    };
    EXPECT_TRUE(insideAdvanced(QStringLiteral("advanced")));
    click(QStringLiteral("disclosureToggle"));
    // Opening may take a few turns of the event loop, so the layout is waited for instead of read
    // at once.
    ASSERT_TRUE(view_test::waitFor([&] { return insideAdvanced(QStringLiteral("connectToPicker")); }));
    click(QStringLiteral("disclosureToggle"));

    // A port typed key by key keeps every key: the field being typed into stays as it is while the
    // rows follow it (the port on this computer goes along, and so does the name).
    click(QStringLiteral("portField0"));
    item(QStringLiteral("portField0"))->forceActiveFocus();
    // Selecting all makes the first key replace the old "3000"; without it the digits would join
    // those already there.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_8, Qt::Key_0, Qt::Key_8, Qt::Key_0})
        QTest::keyClick(window(), key);
    // Pending events are worked off before the fields are read, so the rows that follow the typed
    // port have caught up.
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("portField0")), "8080");
    EXPECT_EQ(text(QStringLiteral("portField1")), "8080");
    EXPECT_EQ(text(QStringLiteral("nameField")), "Port 8080");

    click(QStringLiteral("kind:dynamic"));
    // Changing the kind replaces the typed 8080 with the proxy's own 1080, and the automatic name
    // changes from "Port 8080" to "Proxy".
    ASSERT_TRUE(view_test::waitFor([&] { return text(QStringLiteral("portField0")) == QStringLiteral("1080"); }));
    EXPECT_EQ(text(QStringLiteral("portLabel0")), "Proxy port on this computer");
    EXPECT_FALSE(visible(QStringLiteral("advancedSection")));
    EXPECT_EQ(text(QStringLiteral("nameField")), "Proxy");

    // A kind with the keyboard shows it, and the arrows choose the next kind and the one before,
    // keeping the keyboard on the chosen one.
    const auto ringShown = [&](const char *kind) {
        // Exactly one ring has to be found under the kind. A missing or doubled one reads as not
        // shown, so a false result alone doesn't prove that the ring is hidden.
        const QList<QObject *> rings = view_test::findAll(item(QString::fromLatin1(kind)), QStringLiteral("focusRing"));
        return rings.size() == 1 && rings.first()->property("visible").toBool();
    };
    // (The click above gave it the keyboard by the mouse, which shows no ring.)
    EXPECT_FALSE(ringShown("kind:dynamic"));
    // The focus is moved away first, because forcing it onto an item that already has it would not
    // bring a new focus reason. The Tab reason then stands for arriving by keyboard.
    item(QStringLiteral("portField0"))->forceActiveFocus();
    item(QStringLiteral("kind:dynamic"))->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringShown("kind:dynamic"));
    QTest::keyClick(window(), Qt::Key_Down);
    view_test::drain();
    // Down goes from dynamic to remote and Up goes back, and each arrow has to move the choice and
    // the focus together.
    EXPECT_TRUE(property(QStringLiteral("kind:remote"), "chosen").toBool());
    EXPECT_TRUE(item(QStringLiteral("kind:remote"))->hasActiveFocus());
    QTest::keyClick(window(), Qt::Key_Up);
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("kind:dynamic"), "chosen").toBool());
    EXPECT_TRUE(ringShown("kind:dynamic"));
}

TEST_F(ForwardViewTest, ALinksQRSheetShowsTheCodeAndCopiesTheLink)
{
    ASSERT_NE(load(QStringLiteral("Vantle.Forwards"), QStringLiteral("LinkQRSheet"),
                   {{QStringLiteral("link"), QStringLiteral("http://localhost:3000/")}}, QSize(600, 700)),
              nullptr);
    EXPECT_TRUE(visible(QStringLiteral("code")));
    EXPECT_EQ(text(QStringLiteral("linkText")), "http://localhost:3000/");
    EXPECT_EQ(text(QStringLiteral("copyLinkLabel")), "Copy Link");
    click(QStringLiteral("copyLinkButton"));
    // A second click right after the first must not turn the label back; it still has to end at
    // "Copied".
    click(QStringLiteral("copyLinkButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return text(QStringLiteral("copyLinkLabel")) == QStringLiteral("Copied"); }));
}
