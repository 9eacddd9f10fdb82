// The chat actions as a person sees them: the dialog of the pending action with its texts and
// buttons, the failure alert, and the Chat Settings sheet of a listed chat.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/screens/SessionActionHost.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "core/Clock.h"
#include "connection/ServerConnection.h"
#include "connection/wire/SessionInfo.h"
#include "servers/ServerStore.h"
#include "servers/screens/access/ServerApiKeysModel.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>

namespace {

using namespace SessionActions;

// The window most of these tests load. The ActionHost is found by its objectName, and the Loader
// stays inactive while its host is null, so the presenter is built only once there is a host to
// give it.
const QByteArray presenterSource = R"(
import QtQuick
import Vantle.ChatActions

Item {
    ActionHost {
        id: actions
        objectName: "actions"
    }
    Loader {
        anchors.fill: parent
        active: actions.host !== null
        sourceComponent: SessionActionPresenter {
            host: actions.host
        }
    }
}
)";

// Runs the app's QML against one stored server that no test connects. Tests put agents, chats and
// connections straight into the app, let the view catch up with drain(), then read items by
// objectName.
class ActionViewsTest : public ViewTest {
protected:
    // Owns the app that the engine and the loaded QML point to, so it has to outlive them.
    std::unique_ptr<ViewTestApp> t;
    // The test's own copy of the stored server; its id is what selections and connection lookups
    // use to name it.
    Server server;

    // The engine is given the app here, before any test loads QML that looks for it.
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
        server.name = QStringLiteral("Box");
        server.host = QStringLiteral("box.invalid");
        server.user = QStringLiteral("ann");
        t->app->store().add(server);
    }
    void TearDown() override
    {
        // The base class tears down first, because the engine was given a plain pointer to the
        // app; releasing the app before that would leave the pointer dangling.
        ViewTest::TearDown();
        t.reset();
    }
    // Whether the named dialog or sheet is open.
    bool shown(const QString &name) const { return property(name, "visible").toBool(); }
    // Loads the presenter window and returns its action host, through which tests raise actions.
    // The result is null when the source doesn't load or the property holds no SessionActionHost,
    // so callers assert on it before use.
    SessionActionHost *show()
    {
        if (!loadSource(presenterSource, QSize(720, 640)))
            return nullptr;
        view_test::drain();
        return find(QStringLiteral("actions"))->property("host").value<SessionActionHost *>();
    }
};

TEST_F(ActionViewsTest, ADeletionAsksWithTheChatsNameAndCancelClearsIt)
{
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(shown(QStringLiteral("confirmDialog")));
    // The chat's title holds markup on purpose: the dialog's title must carry the same characters,
    // neither stripped nor escaped.
    host->raise(DeleteChat{SessionSelection{server.id, QStringLiteral("c1")}, QStringLiteral("Notes <b>x</b>")});
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("confirmDialog")));
    EXPECT_EQ(property(QStringLiteral("confirmDialog"), "title").toString(),
              QStringLiteral("Delete \u201CNotes <b>x</b>\u201D?"));
    EXPECT_EQ(text(QStringLiteral("confirmButton")), QStringLiteral("Delete"));
    click(QStringLiteral("cancelButton"));
    view_test::drain();
    // Both sides are checked, since a dialog that merely hides would leave the deletion pending in
    // the host.
    EXPECT_FALSE(host->action().has_value());
    EXPECT_FALSE(shown(QStringLiteral("confirmDialog")));
}

TEST_F(ActionViewsTest, ARenameOpensFilledAndTheFailureAlertShowsTheWords)
{
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    // The second value is the name the field starts with, so the person edits the old name and
    // doesn't type it anew.
    host->raise(Rename{SessionSelection{server.id, QStringLiteral("c1")}, QStringLiteral("Old name")});
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("renameAlert")));
    EXPECT_EQ(text(QStringLiteral("field")), QStringLiteral("Old name"));
    // The rename is put away first, so that the alert that follows stands without a pending
    // action.
    host->dismiss();
    // The problem is set by hand, with no action failing. Its words become the alert's message,
    // while the title is a fixed one.
    host->setProblem(QStringLiteral("The server isn't connected."));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("problemAlert")));
    EXPECT_EQ(property(QStringLiteral("problemAlert"), "title").toString(), QStringLiteral("Couldn't do that"));
    EXPECT_EQ(text(QStringLiteral("problemMessage")), QStringLiteral("The server isn't connected."));
}

TEST_F(ActionViewsTest, AChatsConnectionsSheetListsItsConnectionsAndEditsOneOverIt)
{
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    // No stored server has this id, which is why the far end is later shown as being on a removed
    // server.
    const QUuid elsewhere = QUuid::createUuid();
    ChatConnection mine;
    mine.id = QStringLiteral("mine");
    // End a is the chat whose sheet is opened, c1 on the stored server; end b is a chat on the
    // unknown server.
    mine.a = {server.id, QStringLiteral("c1"), QStringLiteral("Planner"), std::nullopt};
    mine.b = {elsewhere, QStringLiteral("far"), QStringLiteral("Builder"), std::nullopt};
    mine.aSends = true;
    // The copy keeps the same server and the same far end and differs in its id and in having c2
    // at end a. A list filtered by server alone would therefore show two sections and not one.
    ChatConnection other = mine;
    other.id = QStringLiteral("other");
    other.a.sessionID = QStringLiteral("c2");
    t->app->chatConnections().setConnections({mine, other});

    host->raise(Connections{SessionSelection{server.id, QStringLiteral("c1")}});
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("sheet")));
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("connectionSection")).size(), 1); // only this chat's
    // One section has two ends, a before b, so two titles are expected and index 1 is the far end,
    // Builder.
    const auto titles = view_test::findAll(root(), QStringLiteral("endTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[1]->property("text").toString(), QStringLiteral("Builder"));
    const auto servers = view_test::findAll(root(), QStringLiteral("endServer"));
    EXPECT_EQ(servers[1]->property("text").toString(), QStringLiteral("A removed server"));

    // Edit… opens the connect sheet over the list, filled with the connection; Cancel goes back.
    click(QStringLiteral("editConnection"));
    view_test::drain();
    // Sheets that lie over each other each have a confirmButton, so the name alone is ambiguous.
    // This picks the visible one by its label, and gives null when there is none.
    const auto confirmText = [&](const QString &text) {
        for (QObject *button : view_test::findAll(root(), QStringLiteral("confirmButton")))
            if (button->property("text").toString() == text && button->property("visible").toBool())
                return button;
        // The cast gives both returns the type QObject *; with a bare nullptr the lambda's return
        // type could not be deduced.
        return static_cast<QObject *>(nullptr);
    };
    QObject *save = confirmText(QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    // Climbs from Save to the nearest parent that has a sheetWidth property, which is the sheet
    // around it. A missing property reads as an invalid QVariant, and the climb ends in null if no
    // parent has one.
    QObject *sheet = save;
    while (sheet && !sheet->property("sheetWidth").isValid())
        sheet = sheet->parent();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->property("title").toString(), QStringLiteral("Edit Connection"));
    // Searched inside the edit sheet only, so that a Cancel elsewhere in the window isn't taken.
    // value(0) gives null on an empty list, where indexing would be out of range.
    QObject *cancel = view_test::findAll(sheet, QStringLiteral("cancelButton")).value(0);
    ASSERT_NE(cancel, nullptr);
    // The signal is raised on this very button, because click() takes only a name and can't tell
    // which sheet is meant.
    QMetaObject::invokeMethod(cancel, "clicked");
    view_test::drain();
    EXPECT_EQ(confirmText(QStringLiteral("Save")), nullptr);
    EXPECT_TRUE(shown(QStringLiteral("sheet")));
    // The whole connection is compared, so any field that the cancelled edit had written to the
    // library would show here.
    EXPECT_EQ(*t->app->chatConnections().connection(QStringLiteral("mine")), mine);

    // Done closes the list and leaves nothing pending.
    QObject *done = confirmText(QStringLiteral("Done"));
    ASSERT_NE(done, nullptr);
    QMetaObject::invokeMethod(done, "clicked");
    view_test::drain();
    EXPECT_FALSE(host->action().has_value());
    EXPECT_FALSE(shown(QStringLiteral("sheet")));
}

TEST_F(ActionViewsTest, TheSettingsSheetShowsTheChat)
{
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    chat.title = QStringLiteral("Release notes");
    chat.cwd = QStringLiteral("/home/ann/app");
    chat.status = SessionStatus::idle;
    chat.cost = Cost{1.25, QStringLiteral("USD")};
    // The app has no key that matches this value, so the picker has to fall back to its long text
    // about a key not on this device, which makes a good test of its width.
    chat.keys = StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sha256:elsewhere")}};
    // The chat must be listed before the sheet opens, since openSettings is given only the ids of
    // the server and the chat.
    t->app->connection(server.id).setSessions({chat});
    host->openSettings(uuidText(server.id), QStringLiteral("c1"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("sheet")));
    // The key picker shows its whole entry, and the folder its whole path.
    QQuickItem *picker = item(QStringLiteral("credential:ANTHROPIC_API_KEY"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->property("displayText").toString(), QStringLiteral("A key not on this device"));
    QQuickItem *shownText = picker->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(shownText, nullptr);
    // The half pixel allows for rounding: in an item 120 wide, text up to 120.5 passes and text of
    // 121 fails.
    EXPECT_LE(shownText->property("contentWidth").toDouble(), shownText->width() + 0.5);
    // An item narrower than its implicit width would cut the path off.
    EXPECT_GE(item(QStringLiteral("folder"))->width(), item(QStringLiteral("folder"))->implicitWidth() - 0.5);
    EXPECT_EQ(property(QStringLiteral("nameField"), "text").toString(), QStringLiteral("Release notes"));
    EXPECT_EQ(text(QStringLiteral("serverName")), QStringLiteral("Box"));
    EXPECT_EQ(property(QStringLiteral("folder"), "text").toString(), QStringLiteral("/home/ann/app"));
    EXPECT_TRUE(visible(QStringLiteral("costSection")));
    EXPECT_FALSE(visible(QStringLiteral("compactionSection"))); // no hello yet
    EXPECT_FALSE(enabled(QStringLiteral("changeFolder")));      // no SSH session
    click(QStringLiteral("doneButton"));
    view_test::drain();
    EXPECT_FALSE(host->action().has_value());
}

TEST_F(ActionViewsTest, ThePlanButtonOpensTheSignInOverTheSettingsSheet)
{
    ScopedManualClock time; // the sign-in's retries wait on it: it stays at its start
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("codex");
    chat.status = SessionStatus::idle;
    AgentInfo codex;
    codex.id = QStringLiteral("codex");
    codex.name = QStringLiteral("Codex");
    codex.installed = true;
    codex.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    codex.plan = AgentPlan{QStringLiteral("chatgpt"),
                           QStringLiteral("ChatGPT Plus"),
                           false,
                           QStringList{QStringLiteral("OPENAI_API_KEY")},
                           std::nullopt,
                           std::nullopt};
    // The chat names its agent by the id codex, and the plan comes with that agent, so both lists
    // are filled before the sheet opens.
    ServerConnection &connection = t->app->connection(server.id);
    connection.setAgents({codex});
    connection.setSessions({chat});
    host->openSettings(uuidText(server.id), QStringLiteral("c1"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("sheet")));
    EXPECT_EQ(text(QStringLiteral("planButton")), QStringLiteral("Use your ChatGPT Plus\u2026"));
    EXPECT_FALSE(shown(QStringLiteral("planSignInSheet")));
    click(QStringLiteral("planButton"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("planSignInSheet")));
    EXPECT_TRUE(shown(QStringLiteral("sheet"))); // the settings stay under it
    EXPECT_TRUE(visible(QStringLiteral("startingText")));
    // The footer joins the agent's name, Codex, with the stored server's name, Box. Only its start
    // is compared, so the rest may change freely.
    EXPECT_TRUE(text(QStringLiteral("footer")).startsWith(QStringLiteral("This signs in Codex on Box.")));
}

TEST_F(ActionViewsTest, TheServersApiKeysSectionPresentsThePlanSignInItAsksFor)
{
    ScopedManualClock time;
    AgentInfo claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude");
    claude.installed = true;
    claude.plan = AgentPlan{QStringLiteral("claude"),
                            QStringLiteral("Claude Max"),
                            false,
                            QStringList{QStringLiteral("ANTHROPIC_API_KEY")},
                            std::nullopt,
                            std::nullopt};
    t->app->connection(server.id).setAgents({claude});
    // Held by the app, so that it outlives the section in the window.
    auto *keys = new ServerApiKeysModel(*t->app, server.id, t->app.get());
    QObject *root = load(QStringLiteral("Vantle.ServerAccess"), QStringLiteral("ServerApiKeysSection"),
                         {{"keys", QVariant::fromValue<QObject *>(keys)}}, QSize(720, 640));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(shown(QStringLiteral("planSignInSheet")));
    // Emitted straight from the model, so this covers how the section answers the request and not
    // what leads the model to make it.
    Q_EMIT keys->planSignInRequested(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("claude"), QStringLiteral("claude"));
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("planSignInSheet")));
    EXPECT_TRUE(text(QStringLiteral("footer")).startsWith(QStringLiteral("This signs in Claude on Box.")));
}

TEST_F(ActionViewsTest, TheSetUpSheetsConnectCardsAreThoseOfTheAgentsItNames)
{
    // Makes an installed agent whose credential is missing, the state in which it can have a
    // connect card.
    auto lacking = [](const QString &id, const QString &name) {
        AgentInfo agent;
        agent.id = id;
        agent.name = name;
        agent.installed = true;
        // The key's name is built from the id: codex gives CODEX_API_KEY.
        agent.keys = QStringList{id.toUpper() + QStringLiteral("_API_KEY")};
        agent.credential = QStringLiteral("missing");
        return agent;
    };
    // Both agents lack a key, so only the agentIDs passed below can account for one having a card
    // and the other none.
    t->app->connection(server.id).setAgents(
        {lacking(QStringLiteral("claude"), QStringLiteral("Claude")), lacking(QStringLiteral("codex"), QStringLiteral("Codex"))});
    QObject *root = load(QStringLiteral("Vantle.ChatActions"), QStringLiteral("SetupConnectCards"),
                         {{"app", QVariant::fromValue<QObject *>(t->app.get())},
                          {"serverID", uuidText(server.id)},
                          {"agentIDs", QStringList{QStringLiteral("codex")}}},
                         QSize(600, 400));
    ASSERT_NE(root, nullptr);
    view_test::drain();
    EXPECT_NE(find(QStringLiteral("setupConnectCard:codex")), nullptr);
    EXPECT_EQ(find(QStringLiteral("setupConnectCard:claude")), nullptr) << "not named by the sheet";
    // An agent that got its key leaves the sheet's cards.
    AgentInfo connected = lacking(QStringLiteral("codex"), QStringLiteral("Codex"));
    connected.credential = QStringLiteral("api_key");
    // The component isn't loaded again: the card has to go because the connection's agents changed
    // under it.
    t->app->connection(server.id).setAgents({connected});
    view_test::drain();
    EXPECT_EQ(find(QStringLiteral("setupConnectCard:codex")), nullptr);
}

TEST_F(ActionViewsTest, TheSetUpSheetsPlanRowSignsTheAgentInWithItsPlan)
{
    AgentInfo claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude");
    claude.installed = true;
    claude.plan = AgentPlan{QStringLiteral("claude"),
                            QStringLiteral("Claude Max"),
                            false,
                            QStringList{QStringLiteral("ANTHROPIC_API_KEY")},
                            std::nullopt,
                            std::nullopt};
    // The copy keeps all but the id and the plan, even the name Claude, so the row that vanishes
    // below can be put down to the missing plan.
    AgentInfo codex = claude;
    codex.id = QStringLiteral("codex");
    codex.plan.reset();
    t->app->connection(server.id).setAgents({claude, codex});
    QObject *root = load(QStringLiteral("Vantle.ChatActions"), QStringLiteral("SetupPlanRow"),
                         {{"app", QVariant::fromValue<QObject *>(t->app.get())},
                          {"serverID", uuidText(server.id)},
                          {"agentID", QStringLiteral("claude")},
                          {"width", 500}},
                         QSize(600, 300));
    ASSERT_NE(root, nullptr);
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("usePlan")));
    EXPECT_EQ(text(QStringLiteral("usePlan")), QStringLiteral("Use your Claude Max"));
    EXPECT_FALSE(shown(QStringLiteral("planSignInSheet")));
    click(QStringLiteral("usePlan"));
    view_test::drain();
    EXPECT_TRUE(shown(QStringLiteral("planSignInSheet")));

    // An agent without a plan has no row.
    root->setProperty("agentID", QStringLiteral("codex"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("usePlan")));
    // Being invisible isn't enough: a row that kept its implicit height could still leave a gap in
    // the sheet's layout.
    EXPECT_EQ(qobject_cast<QQuickItem *>(root)->implicitHeight(), 0);
}

TEST_F(ActionViewsTest, MovingAChatChoosesItsFolderInThePicker)
{
    SessionActionHost *host = show();
    ASSERT_NE(host, nullptr);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    chat.cwd = QStringLiteral("/home/ann/app");
    t->app->connection(server.id).setSessions({chat});
    // The move carries the chat's present folder, which is where the picker's path field starts.
    host->raise(Move{SessionSelection{server.id, QStringLiteral("c1")}, chat.cwd});
    view_test::drain();
    ASSERT_TRUE(shown(QStringLiteral("sheet")));
    EXPECT_EQ(property(QStringLiteral("pathField"), "text").toString(), QStringLiteral("/home/ann/app"));
    EXPECT_EQ(text(QStringLiteral("pathFooter")), QStringLiteral("Browse below, or type a path and press Return."));
    // Not connected: the listing says so and nothing can be chosen.
    for (int i = 0; i < 20 && !visible(QStringLiteral("problem")); ++i)
        view_test::drain();
    // The loop above gives the listing up to 20 turns to fail and then ends either way, so this is
    // what catches a problem that never showed.
    ASSERT_TRUE(visible(QStringLiteral("problem")));
    EXPECT_EQ(text(QStringLiteral("problem")), QStringLiteral("Not connected to the server."));
    QObject *sheet = find(QStringLiteral("folderPickerSheet"));
    ASSERT_NE(sheet, nullptr);
    const QList<QObject *> choose = view_test::findAll(sheet, QStringLiteral("confirmButton"));
    // Exactly one match inside the picker makes first() certain to be its own button.
    ASSERT_EQ(choose.size(), 1);
    EXPECT_FALSE(choose.first()->property("enabled").toBool());
    const QList<QObject *> cancel = view_test::findAll(sheet, QStringLiteral("cancelButton"));
    ASSERT_EQ(cancel.size(), 1);
    QMetaObject::invokeMethod(cancel.first(), "clicked");
    view_test::drain();
    // Cancelling the picker must clear the pending move too, not just close the sheet.
    EXPECT_FALSE(host->action().has_value());
}

} // namespace
