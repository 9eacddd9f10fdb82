// The agent access button of a web tab: its levels and policies, their confirmations, what they
// change, and the tab's activity log.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "browser/AgentMarks.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "browser/SiteKeys.h"
#include "browser/web/views/AgentAccessModel.h"
#include "servers/views/EngineApp.h"

#include <QDir>

namespace {

using Access = AgentAccess::Access;

class AgentAccessModelTest : public ViewTest {
protected:
    // Declared first: server is made from it, and the members after it, the model among them, are
    // destroyed while the app still exists.
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("Alpha"));
    const QString chat = QStringLiteral("chat-a");
    // A port other than the default is part of the origin, so names with the port and names of the
    // host alone can be told apart below.
    const QUrl docs{QStringLiteral("https://docs.example:8443/guide")};
    QUuid itemID = QUuid::createUuid();
    AgentAccessModel model;

    void SetUp() override
    {
        ViewTest::SetUp();
        // The session gives the chat its name, "Fix the build", which the titles and messages
        // below contain.
        fixture.app->connection(server.id).setSessions({ViewTestApp::chat(chat, QStringLiteral("Fix the build"))});
        BrowserItem item;
        item.id = itemID;
        item.serverID = server.id;
        item.kind = BrowserItem::Kind::web(docs);
        // Ties the page to the chat; an entry without it gets no button, as a later test shows.
        item.fromChat = chat;
        fixture.app->browserItems().setItems({item});
        model.setApp(fixture.app.get());
        model.setItemID(uuidText(itemID));
        model.setUrl(docs);
    }
    AgentAccess &access() { return fixture.app->browserAgent().access(); }
    // Reads the stored grant and not the model, so a check sees what really changed. It stays on
    // docs even when a test points the model elsewhere.
    Access level() { return access().access(chat, docs); }
};

TEST_F(AgentAccessModelTest, LevelsChangeAtOnceOrOnceConfirmed)
{
    ASSERT_TRUE(model.shown());
    EXPECT_EQ(model.header(), QStringLiteral("Agent access for docs.example:8443 in this chat"));
    EXPECT_EQ(model.level(), QStringLiteral("off"));
    EXPECT_EQ(model.help(), QStringLiteral("Fix the build's access to docs.example:8443: Off. Can't see this page."));

    // Driving asks first; cancelling changes nothing.
    model.chooseLevel(QStringLiteral("drive"));
    // The choice waits here; the grant itself stays off until confirm.
    EXPECT_EQ(model.confirming(), QStringLiteral("drive"));
    // The title names the host alone, the message the host with its port.
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build click and type on docs.example?"));
    EXPECT_TRUE(model.confirmMessage().startsWith(
        QStringLiteral("It can follow links, fill in forms and press buttons on docs.example:8443 in")));
    EXPECT_EQ(model.confirmButton(), QStringLiteral("Let It Drive"));
    EXPECT_EQ(level(), Access::off);
    model.cancel();
    EXPECT_EQ(model.confirming(), QString());
    EXPECT_EQ(level(), Access::off);

    // Confirmed, it drives, and the person's refusal a minute ago is forgotten.
    const QString origin = *browser::origin(docs);
    // A refusal is kept by chat and origin. It is put in by hand here, and confirming drive has to
    // remove it.
    access().noteDenied(chat, origin, Clock::current().now());
    model.chooseLevel(QStringLiteral("drive"));
    model.confirm();
    EXPECT_EQ(level(), Access::drive);
    EXPECT_EQ(model.level(), QStringLiteral("drive"));
    EXPECT_FALSE(access().deniedAt(chat, origin).has_value());

    // Any site, confirmed; looking then ends it and keeps look on this site alone.
    model.chooseLevel(QStringLiteral("driveAny"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build drive on any site?"));
    model.confirm();
    // This site was not granted by itself, so the answer can come only from the grant for any
    // site.
    EXPECT_EQ(access().access(chat, QUrl(QStringLiteral("https://other.example/"))), Access::driveAny);
    // Lowering needs no confirmation. The grant for any site ends with it, so other.example falls
    // back to off while docs keeps look.
    model.chooseLevel(QStringLiteral("look"));
    EXPECT_EQ(model.confirming(), QString());
    EXPECT_EQ(level(), Access::look);
    EXPECT_EQ(access().access(chat, QUrl(QStringLiteral("https://other.example/"))), Access::off);
    const QVariantList levels = model.levels();
    ASSERT_EQ(levels.size(), 4);
    EXPECT_TRUE(levels[1].toMap().value("selected").toBool());
    EXPECT_EQ(levels[3].toMap().value("name").toString(), QStringLiteral("Can Drive on Any Site"));

    model.chooseLevel(QStringLiteral("off"));
    EXPECT_EQ(level(), Access::off);
    // Either no chat is saved or the saved one has no sites left. The empty list is tested first
    // because first() needs an element.
    EXPECT_TRUE(access().savedChats().isEmpty() || access().savedChats().first().sites.isEmpty());

    // A page without an origin changes nothing.
    model.setUrl(QUrl(QStringLiteral("about:blank")));
    model.chooseLevel(QStringLiteral("look"));
    // level() still reads docs, so this also shows that the choice did not land on the page shown
    // before.
    EXPECT_EQ(level(), Access::off);
}

TEST_F(AgentAccessModelTest, NeverAskingIsConfirmedFirst)
{
    using Policy = AgentAccess::AskPolicy;
    model.choosePolicy(QStringLiteral("never"));
    EXPECT_EQ(model.confirming(), QStringLiteral("never"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build act on its pages without asking?"));
    // Compared as not equal, so the test does not depend on which policy a chat starts with.
    EXPECT_NE(access().askPolicy(chat), Policy::never);
    model.confirm();
    EXPECT_EQ(access().askPolicy(chat), Policy::never);
    EXPECT_TRUE(model.policies()[2].toMap().value("selected").toBool());
    // Going back to asking takes effect at once, with nothing to confirm.
    model.choosePolicy(QStringLiteral("every"));
    EXPECT_EQ(model.confirming(), QString());
    EXPECT_EQ(access().askPolicy(chat), Policy::every);

    QStringList opened;
    // Takes the place of opening the settings and notes which page was asked for.
    fixture.app->openSettings = [&](const QString &page) { opened << page; };
    model.openAllAccess();
    EXPECT_EQ(opened, QStringList{QStringLiteral("browserAccess")});
}

TEST_F(AgentAccessModelTest, ThePageNoChatOpenedHasNoButton)
{
    // Has no fromChat, so there is no chat to give access to.
    BrowserItem item;
    item.id = QUuid::createUuid();
    item.serverID = server.id;
    item.kind = BrowserItem::Kind::web(docs);
    // setItems takes the whole list, so the new entry is added to a copy of the present one and
    // the entry from SetUp stays.
    auto items = fixture.app->browserItems().items();
    items << item;
    fixture.app->browserItems().setItems(items);
    model.setItemID(uuidText(item.id));
    EXPECT_FALSE(model.shown());
    model.chooseLevel(QStringLiteral("look"));
    // Nothing changes for chat-a either, although it has its own entry at this address.
    EXPECT_EQ(level(), Access::off);
}

TEST_F(AgentAccessModelTest, TheLogListsActsNewestFirst)
{
    EXPECT_TRUE(model.log().isEmpty());
    EXPECT_EQ(model.logEmpty(), QStringLiteral("What Fix the build reads and does on this page is listed here."));
    EXPECT_EQ(model.logTitle(), QStringLiteral("Fix the build · docs.example:8443"));
    BrowserAgent &agent = fixture.app->browserAgent();
    // Logged twice with the same words, op, outcome and entry: the two must stay separate lines.
    agent.log(QStringLiteral("Read the page"), QStringLiteral("read"), QStringLiteral("done"), itemID);
    agent.log(QStringLiteral("Read the page"), QStringLiteral("read"), QStringLiteral("done"), itemID);
    agent.log(QStringLiteral("Describe the page"), QStringLiteral("describe"), QStringLiteral("Half Done"), itemID);
    const QVariantList log = model.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].toMap().value("words").toString(), QStringLiteral("Describe the page"));
    // "describe" has no mark of its own and gets the general one, as "download" and the
    // capitalised "Click" do below.
    EXPECT_EQ(log[0].toMap().value("symbol").toString(), QStringLiteral("hand.point.up.left"));
    EXPECT_NE(log[1].toMap().value("id"), log[2].toMap().value("id")) << "the same words at the same time are two lines";

    // Each kind of act and outcome, as marked; outcomes compare exactly.
    for (const auto &[op, symbol] : {std::pair{"click", "cursorarrow.click"},
                                     {"show", "arrow.up.right.square"},
                                     {"navigate", "arrow.up.right.square"},
                                     {"ask", "hand.raised"},
                                     {"Click", "hand.point.up.left"},
                                     {"download", "hand.point.up.left"}})
        EXPECT_EQ(agent_marks::opSymbol(QString::fromLatin1(op)), QString::fromLatin1(symbol)) << op;
    using O = agent_marks::Outcome;
    // Words outside the first four get a plain circle, and their text is put in title case: "timed
    // OUT" becomes "Timed Out". "Done" is such a word, since the match is exact.
    for (const auto &[outcome, mark] : {std::pair{"done", O{"Done", "checkmark.circle.fill", "green"}},
                                        {"not allowed", O{"Not Allowed", "hand.raised.fill", "orange"}},
                                        {"stopped", O{"Stopped", "stop.circle.fill", "red"}},
                                        {"failed", O{"Failed", "exclamationmark.triangle.fill", "yellow"}},
                                        {"Done", O{"Done", "circle", "secondary"}},
                                        {"timed OUT", O{"Timed Out", "circle", "secondary"}}})
        EXPECT_EQ(agent_marks::outcome(QString::fromLatin1(outcome)), mark) << outcome;
}

// The button opens its menu; "Agent Activity…" shows the log, and "Can Drive" its confirmation.
TEST_F(AgentAccessModelTest, TheButtonShowsTheMenuTheLogAndTheConfirmation)
{
    // Comes before loadSource, so the app is there when the button is created.
    EngineApp::set(engine(), fixture.app.get());
    fixture.app->browserAgent().log(QStringLiteral("Click “Save”"), QStringLiteral("click"), QStringLiteral("not allowed"),
                                    itemID);
    // Both place marks are filled in one call, so a percent sign and digit inside the first value
    // would not be taken for a mark.
    loadSource(QStringLiteral(R"(
import QtQuick
import Vantle.Web
Item {
    AgentAccessButton { x: 300; y: 10; itemID: "%1"; url: "%2" }
}
)")
                   .arg(uuidText(itemID), docs.toString())
                   .toUtf8(),
               QSize(760, 560));
    ASSERT_TRUE(visible(QStringLiteral("agentAccessButton")));
    click(QStringLiteral("agentAccessButton"));
    // "opened" turns true once the opening transition is over; a click sent earlier could miss an
    // entry still moving.
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("agentAccessMenu"))->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("agentAccessHeader")), QStringLiteral("Agent access for docs.example:8443 in this chat"));
    // Saving an image does not create folders, so this one is made first. The result of save is
    // not checked, so a picture that can't be written does not fail the test.
    QDir().mkpath(QStringLiteral("screens"));
    grab().save(QStringLiteral("screens/agent-access-menu.png"));
    // The object name ends in the entry's shown name, so a change of wording has to be made here
    // too.
    click(QStringLiteral("agentAccessChoice:Can Drive"));
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("agentAccessConfirm"))->property("opened").toBool(); }));
    grab().save(QStringLiteral("screens/agent-access-confirm.png"));
    // Rejects the dialog through its QML method, without a click; drain then lets pending events
    // run before the grant is read.
    QMetaObject::invokeMethod(find(QStringLiteral("agentAccessConfirm")), "reject");
    view_test::drain();
    EXPECT_EQ(level(), Access::off);
    EXPECT_FALSE(find(QStringLiteral("agentAccessConfirm"))->property("visible").toBool());

    click(QStringLiteral("agentAccessButton"));
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("agentAccessMenu"))->property("opened").toBool(); }));
    click(QStringLiteral("agentActivity"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("agentLog")); }));
    EXPECT_EQ(text(QStringLiteral("agentLogTitle")), QStringLiteral("Fix the build · docs.example:8443"));
    // The act logged at the top of the test keeps the empty text away.
    EXPECT_FALSE(visible(QStringLiteral("agentLogEmpty")));
    EXPECT_GE(property(QStringLiteral("agentLogPopover"), "width").toDouble(), 400) << "the popover holds the whole log";
    grab().save(QStringLiteral("screens/agent-log.png"));
}

} // namespace
