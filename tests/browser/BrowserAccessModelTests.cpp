// The browser access list: which chats it lists, how it names and orders them, each chat's rows,
// what each choice and removal changes, and the settings page offscreen.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "app/model/BrowserAccessGroups.h"
#include "browser/BrowserAgent.h"
#include "browser/SiteKeys.h"
#include "browser/views/BrowserAccessModel.h"
#include "servers/views/EngineApp.h"

#include <QDir>

namespace {

using Access = AgentAccess::Access;
using Policy = AgentAccess::AskPolicy;
using Source = AgentAccess::AccessSource;

// Gives each test an app with two servers and a model bound to it. A test changes the agent's
// access or a server's chat list and reads the result from the model, or makes a choice in the
// model and reads the result from the agent, so both directions are checked against the same
// AgentAccess object.
class BrowserAccessModelTest : public ViewTest {
protected:
    // The order of these members matters: alpha and beta are made from fixture, and model,
    // declared last, is destroyed before the app it was given in SetUp.
    ViewTestApp fixture;
    Server alpha = fixture.add(QStringLiteral("Alpha"));
    Server beta = fixture.add(QStringLiteral("Beta"));
    BrowserAccessModel model;

    void SetUp() override
    {
        ViewTest::SetUp();
        fixture.usedKeys << QStringLiteral("browser.agentAccess") << QStringLiteral("browser.agentAccessFrom")
                         << QStringLiteral("browser.askPolicy") << QStringLiteral("browser.agentAccessChats");
        model.setApp(fixture.app.get());
    }
    AgentAccess &access() { return fixture.app->browserAgent().access(); }
    // The defaults stand for look access that the person chose. Passing std::nullopt as the source
    // records no origin for the grant, which the row then shows as an empty caption.
    void allow(const QString &chat, const char *site, Access level = Access::look, std::optional<Source> source = Source::person)
    {
        access().setAccess(level, QUrl(QString::fromLatin1(site)), chat, source, false);
    }
    // The agent remembers a chat no server lists now.
    void remember(const QString &chat, const QString &name, const QUuid &server)
    {
        // The grant gives the chat something to list; the session note after it adds the name and
        // the server the agent remembers.
        allow(chat, "https://kept.example");
        access().noteSessions({AgentAccess::ListedChat{chat, name}}, server, false);
    }
    // Looks the chat up afresh in the model on each call, so a caller sees the present state. A
    // chat that isn't listed gives an empty map, which is how the tests check that a chat has
    // gone.
    QVariantMap section(const QString &chat)
    {
        for (const QVariant &s : model.sections())
            if (s.toMap().value("chatID") == chat)
                return s.toMap();
        return {};
    }
    // Site rows are keyed by their origin, any-site drive by "*" and the ask policy by "policy". A
    // missing chat and a missing row both give an empty map, so an empty result alone doesn't tell
    // which of the two is missing.
    QVariantMap row(const QString &chat, const QString &key)
    {
        for (const QVariant &r : section(chat).value("rows").toList())
            if (r.toMap().value("key") == key)
                return r.toMap();
        return {};
    }
};

// Eight chats, each with its own mix of name and server: listed by two servers, listed without a
// title, archived, remembered by the agent with or without a name, and known by nothing but a
// policy.
TEST_F(BrowserAccessModelTest, ChatsAreNamedFromTheServersThenFromWhatTheAgentKnows)
{
    // "both" is listed by both servers and takes its title and detail from Alpha. "untitled" is
    // shown as "New chat" and still counts as named, because a server lists it.
    fixture.app->connection(alpha.id).setSessions(
        {ViewTestApp::chat(QStringLiteral("both"), QStringLiteral("From Alpha")), ViewTestApp::chat(QStringLiteral("untitled"))});
    fixture.app->connection(beta.id).setSessions({ViewTestApp::chat(QStringLiteral("both"), QStringLiteral("From Beta"))});
    // An archived chat is named from its server just like a current one, so "old" gets its title
    // and "Beta" although no current list has it.
    fixture.app->connection(beta.id).setArchived({ViewTestApp::chat(QStringLiteral("old"), QStringLiteral("zeta archived"))});
    for (const char *chat : {"both", "untitled", "old"})
        allow(QString::fromLatin1(chat), "https://docs.example");
    // An empty remembered name counts as no name, so the chat falls among the unnamed ones at the
    // end, yet its server is still found and shown.
    remember(QStringLiteral("blank"), QString(), alpha.id);
    // A fresh id matches neither server: the remembered name is kept, but there is no server name
    // to show as the detail.
    remember(QStringLiteral("gone"), QStringLiteral("Server removed"), QUuid::createUuid());
    // Added before "a-apple" on purpose: both titles lower-case to "apple", so the chat id decides
    // and "a-apple" has to come first, which the order of adding would get wrong.
    remember(QStringLiteral("b-apple"), QStringLiteral("apple"), beta.id);
    remember(QStringLiteral("a-apple"), QStringLiteral("Apple"), alpha.id);
    // A policy other than the default is enough to list a chat, even one with no site, no name and
    // no server.
    access().setAskPolicy(Policy::every, QStringLiteral("stranger"));

    // A null detail means that the group has no server name at all, which the comparison below
    // keeps apart from an empty one.
    struct Expected {
        const char *chat, *title, *detail;
        bool named;
    };
    // Named ones first by lower-cased title, letter case alone ordered by chat id; then the rest.
    const std::vector<Expected> expected{
        {"a-apple", "Apple", "Alpha", true},       {"b-apple", "apple", "Beta", true},
        {"both", "From Alpha", "Alpha", true},     {"untitled", "New chat", "Alpha", true},
        {"gone", "Server removed", nullptr, true}, {"old", "zeta archived", "Beta", true},
        {"blank", "Unknown chat", "Alpha", false}, {"stranger", "Unknown chat", nullptr, false},
    };
    const QList<BrowserAccessGroup> groups = browser_access::groups(*fixture.app);
    // Stops the test on a wrong count, since the loop indexes groups by the expected positions and
    // would otherwise read past the end.
    ASSERT_EQ(groups.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected &e = expected[i];
        EXPECT_EQ(groups[i].chat.chatID, QString::fromLatin1(e.chat)) << i;
        EXPECT_EQ(groups[i].title, QString::fromLatin1(e.title)) << e.chat;
        EXPECT_EQ(groups[i].detail, e.detail ? std::optional(QString::fromLatin1(e.detail)) : std::nullopt) << e.chat;
        EXPECT_EQ(groups[i].named, e.named) << e.chat;
    }

    // The unnamed chat's confirmations speak of "This chat".
    model.removeChat(QStringLiteral("blank"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Remove Browser Access for This Chat?"));
    // Asked while the question about "blank" is still open: the newer removal takes its place, so
    // the title now names "From Alpha".
    model.removeChat(QStringLiteral("both"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Remove Browser Access for “From Alpha”?"));
    EXPECT_EQ(model.confirmMessage(), QStringLiteral("Its sites go back to Off on this device, and its agent has to ask again."));
    // Drops the pending removal, so "both" keeps its access and the rest of the test starts with
    // no question open.
    model.cancel();

    // A server's chat list changing renames the chat at once.
    QStringList titles;
    // The title is read inside the signal handler, which proves that the model already holds the
    // new title when it emits changed. Reading it after setArchived returned would miss a signal
    // sent too early.
    QObject::connect(&model, &BrowserAccessModel::changed,
                     [&] { titles << section(QStringLiteral("old")).value("title").toString(); });
    fixture.app->connection(beta.id).setArchived({ViewTestApp::chat(QStringLiteral("old"), QStringLiteral("Renamed"))});
    ASSERT_FALSE(titles.isEmpty());
    // One change of the list may emit changed more than once, so the last title seen is the one
    // that counts.
    EXPECT_EQ(titles.last(), QStringLiteral("Renamed"));
}

// Follows one chat's rows through three states: sites with their own access, the same sites under
// any-site drive, and then each setting taken away again until its row is gone.
TEST_F(BrowserAccessModelTest, RowsShowEachSiteTheAnySiteDriveAndThePolicy)
{
    const QString chat = QStringLiteral("c1");
    fixture.app->connection(alpha.id).setSessions({ViewTestApp::chat(chat, QStringLiteral("Fix the build"))});
    allow(chat, "https://docs.example", Access::drive);
    // The http site on its own port shows how the title is made: it keeps scheme and port, while
    // the https sites are shown by host alone.
    allow(chat, "http://plain.example:8080", Access::look, Source::carried);
    allow(chat, "https://vault.bitwarden.com", Access::look, std::nullopt);

    // An empty picker means that the row offers no choice, and its value is then empty too.
    struct Expected {
        const char *key, *title, *caption, *picker, *value;
        bool removable;
    };
    // Compares the whole list in order, so an extra, missing or misplaced row fails as well. The
    // ASSERT leaves just this lambda, not the test, and "when" tells which of the two calls
    // failed.
    const auto check = [&](const std::vector<Expected> &rows, const char *when) {
        const QVariantList got = section(chat).value("rows").toList();
        ASSERT_EQ(got.size(), qsizetype(rows.size())) << when;
        for (size_t i = 0; i < rows.size(); ++i) {
            const QVariantMap r = got[i].toMap();
            const Expected &e = rows[i];
            EXPECT_EQ(r.value("key").toString(), QString::fromLatin1(e.key)) << when;
            EXPECT_EQ(r.value("title").toString(), QString::fromUtf8(e.title)) << when << e.key;
            EXPECT_EQ(r.value("caption").toString(), QString::fromUtf8(e.caption)) << when << e.key;
            EXPECT_EQ(r.value("picker").toString(), QString::fromLatin1(e.picker)) << when << e.key;
            EXPECT_EQ(r.value("value").toString(), QString::fromLatin1(e.value)) << when << e.key;
            EXPECT_EQ(r.value("removable").toBool(), e.removable) << when << e.key;
        }
    };
    check({{"http://plain.example:8080", "http://plain.example:8080", "Carried over when the agent moved here", "access", "look",
            true},
           {"https://docs.example", "docs.example", "You allowed this", "access", "drive", true},
           {"https://vault.bitwarden.com", "vault.bitwarden.com", "", "access", "look", true}},
          "own sites");

    // Any-site drive covers every site but the sensitive one; the policy row comes last.
    access().setAccess(Access::driveAny, QUrl(QStringLiteral("https://docs.example")), chat, Source::person, false);
    access().setAskPolicy(Policy::never, chat);
    // A covered row loses its picker, its value and its removal, because the "*" row decides for
    // it now. This holds for the look on plain.example as much as for the drive on docs.example,
    // and the note on coverage replaces the caption that told where the grant came from.
    check({{"*", "Can Drive on Any Site", "Except banks, email and password managers.", "", "", true},
           {"http://plain.example:8080", "http://plain.example:8080", "Covered by Can Drive on Any Site", "", "", false},
           {"https://docs.example", "docs.example", "Covered by Can Drive on Any Site", "", "", false},
           {"https://vault.bitwarden.com", "vault.bitwarden.com", "", "access", "look", true},
           {"policy", "Ask Before Acting", "Which actions ask you first.", "policy", "never", true}},
          "any site");

    // Removing the policy goes back to asking for important acts, which the agent keeps as no
    // entry; ending any-site drive uncovers the sites.
    model.removeRow(chat, QStringLiteral("policy"));
    EXPECT_EQ(access().askPolicy(chat), Policy::important);
    EXPECT_TRUE(row(chat, QStringLiteral("policy")).isEmpty());
    model.removeRow(chat, QStringLiteral("*"));
    // "c1" is the one chat with access so far, so the first saved chat is this one.
    EXPECT_FALSE(access().savedChats().first().anySite);
    // The site's own grant stayed in place beneath any-site drive, so its picker comes back
    // without a new choice.
    EXPECT_EQ(row(chat, QStringLiteral("https://docs.example")).value("picker").toString(), QStringLiteral("access"));
    model.removeRow(chat, QStringLiteral("https://docs.example"));
    // Access is kept by origin: the question is about the page /a, and removing the row for the
    // origin is what turns it off.
    EXPECT_EQ(access().access(chat, QUrl(QStringLiteral("https://docs.example/a"))), Access::off);
    EXPECT_TRUE(row(chat, QStringLiteral("https://docs.example")).isEmpty());

    // A chat whose only setting is its policy has the policy row alone.
    access().setAskPolicy(Policy::every, QStringLiteral("policy-only"));
    const QVariantList rows = section(QStringLiteral("policy-only")).value("rows").toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("key").toString(), QStringLiteral("policy"));
}

// Choices that give the agent more freedom, drive and never asking, wait for confirm(); the others
// take effect inside the call itself. Both the agent and the row are checked, so a picker can't
// show one thing while the agent keeps another.
TEST_F(BrowserAccessModelTest, ChoicesApplyAtOnceOrOnceConfirmed)
{
    const QString chat = QStringLiteral("c1");
    const QString site = QStringLiteral("https://docs.example");
    // Grants are made for the origin and read back for a page beneath it, as the agent would ask.
    const QUrl page(QStringLiteral("https://docs.example/guide"));
    fixture.app->connection(alpha.id).setSessions({ViewTestApp::chat(chat, QStringLiteral("Fix the build"))});
    // The grant starts as carried over, so the confirmed choice has to change its source as well
    // as its level for the caption to become "You allowed this".
    allow(chat, "https://docs.example", Access::look, Source::carried);

    // Drive waits for the confirmation; Cancel keeps look.
    model.chooseAccess(chat, site, QStringLiteral("drive"));
    // confirming() names the level that waits, and it is empty when no question is open.
    EXPECT_EQ(model.confirming(), QStringLiteral("drive"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build click and type on docs.example?"));
    EXPECT_EQ(model.confirmButton(), QStringLiteral("Let It Drive"));
    model.cancel();
    EXPECT_EQ(access().access(chat, page), Access::look);
    EXPECT_EQ(row(chat, site).value("value").toString(), QStringLiteral("look"));

    // Confirmed, it drives as the person allowed, and their refusal minutes ago is forgotten.
    access().noteDenied(chat, site, Clock::current().now());
    model.chooseAccess(chat, site, QStringLiteral("drive"));
    model.confirm();
    EXPECT_EQ(access().access(chat, page), Access::drive);
    EXPECT_EQ(row(chat, site).value("caption").toString(), QStringLiteral("You allowed this"));
    EXPECT_FALSE(access().deniedAt(chat, site).has_value());
    // The refusal is noted a second time because the confirmed drive just cleared the first one;
    // choosing look must clear it too, though it asks nothing.
    access().noteDenied(chat, site, Clock::current().now());
    model.chooseAccess(chat, site, QStringLiteral("look"));
    EXPECT_EQ(model.confirming(), QString());
    EXPECT_EQ(access().access(chat, page), Access::look);
    EXPECT_FALSE(access().deniedAt(chat, site).has_value());

    // Never asking waits for its confirmation; the other policies apply at once.
    model.choosePolicy(chat, QStringLiteral("never"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build act on its pages without asking?"));
    model.cancel();
    // "important" is what a chat without a policy of its own reads as, so the cancelled choice
    // left no entry behind.
    EXPECT_EQ(access().askPolicy(chat), Policy::important);
    // Asking more often than the default needs no confirmation.
    model.choosePolicy(chat, QStringLiteral("every"));
    EXPECT_EQ(access().askPolicy(chat), Policy::every);
    model.choosePolicy(chat, QStringLiteral("never"));
    model.confirm();
    EXPECT_EQ(access().askPolicy(chat), Policy::never);

    // A site whose origin is no address: an empty question, and nothing changes.
    model.chooseAccess(chat, QStringLiteral("not an address"), QStringLiteral("drive"));
    EXPECT_EQ(model.confirmTitle(), QString());
    model.confirm();
    // The one site is docs.example from the start of the test, so the count shows that confirming
    // an empty question added no entry.
    EXPECT_EQ(access().savedChats().first().sites.size(), 1);
}

// Three chats: one that looks, one that drives and one with a policy alone, so that removing
// everything has to clear both kinds of setting.
TEST_F(BrowserAccessModelTest, RemovingAChatOrEverythingIsConfirmed)
{
    allow(QStringLiteral("c1"), "https://docs.example");
    allow(QStringLiteral("c2"), "https://other.example", Access::drive);
    access().setAskPolicy(Policy::every, QStringLiteral("c3"));
    ASSERT_FALSE(model.empty());

    model.removeChat(QStringLiteral("c2"));
    EXPECT_TRUE(model.confirmDestroys());
    model.cancel();
    // Cancel leaves all three chats, c1, c2 and c3, in the list.
    EXPECT_EQ(model.sections().size(), 3);
    model.removeChat(QStringLiteral("c2"));
    model.confirm();
    EXPECT_TRUE(section(QStringLiteral("c2")).isEmpty());
    // Asked of the agent as well, since a section could vanish from the list while the access
    // stayed.
    EXPECT_EQ(access().access(QStringLiteral("c2"), QUrl(QStringLiteral("https://other.example"))), Access::off);

    model.removeAll();
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Remove All Browser Access?"));
    EXPECT_EQ(model.confirmMessage(),
              QStringLiteral("Every site here goes back to Off on this device, and agents have to ask again."));
    model.confirm();
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(model.sections().isEmpty());
    EXPECT_TRUE(access().savedChats().isEmpty()) << "the policy-only chat goes too";
}

// With a chat id set, the model lists that chat alone and speaks of "this chat" until it is given
// a name for it.
TEST_F(BrowserAccessModelTest, OneChatsPartSpeaksOfThisChat)
{
    allow(QStringLiteral("c1"), "https://docs.example");
    allow(QStringLiteral("c2"), "https://other.example");
    model.setChatID(QStringLiteral("c1"));
    ASSERT_EQ(model.sections().size(), 1);
    EXPECT_EQ(section(QStringLiteral("c1")).value("chatID").toString(), QStringLiteral("c1"));
    model.removeChat(QStringLiteral("c1"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Remove Browser Access for This Chat?"));
    model.cancel();
    model.chooseAccess(QStringLiteral("c1"), QStringLiteral("https://docs.example"), QStringLiteral("drive"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let This chat click and type on docs.example?"));
    // Set while the question is open: the title follows the new name at once, and the drive choice
    // still waits for confirm().
    model.setChatName(QStringLiteral("Fix the build"));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Let Fix the build click and type on docs.example?"));
    model.confirm();
    model.setChatID(QStringLiteral("c3"));
    // empty() speaks for the chosen chat and not for the whole list: c1 and c2 still have access
    // here, but c3 has none.
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(model.sections().isEmpty());
}

// The settings page: the empty state, then a chat's section with its rows, and Remove All….
TEST_F(BrowserAccessModelTest, ThePageShowsTheEmptyStateThenTheChats)
{
    // The page's source names no app, so the engine is given one, and before the page loads.
    EngineApp::set(engine(), fixture.app.get());
    loadSource("import Vantle.Browser\nBrowserAccessView { width: 640; height: 520 }\n", QSize(640, 520));
    EXPECT_TRUE(visible(QStringLiteral("noBrowserAccess")));
    EXPECT_FALSE(visible(QStringLiteral("aboutSection")));
    EXPECT_FALSE(visible(QStringLiteral("removeAll")));
    EXPECT_TRUE(visible(QStringLiteral("footer")));

    // The markup in this title must reach the page as plain characters, which is why chatTitle is
    // compared with the very same text.
    fixture.app->connection(alpha.id).setSessions(
        {ViewTestApp::chat(QStringLiteral("c1"), QStringLiteral("<b>Fix</b> the build"))});
    allow(QStringLiteral("c1"), "https://docs.example", Access::drive);
    access().setAskPolicy(Policy::every, QStringLiteral("c1"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("noBrowserAccess")));
    EXPECT_TRUE(visible(QStringLiteral("removeAll")));
    EXPECT_EQ(text(QStringLiteral("chatTitle")), QStringLiteral("<b>Fix</b> the build"));
    EXPECT_EQ(text(QStringLiteral("chatServer")), QStringLiteral("Alpha"));
    EXPECT_TRUE(visible(QStringLiteral("accessRow.https://docs.example")));
    EXPECT_TRUE(visible(QStringLiteral("accessRow.policy")));
    // Saving an image doesn't create its folder. The picture is for looking at: nothing compares
    // it, and a failed save doesn't fail the test.
    QDir().mkpath(QStringLiteral("screens"));
    grab().save(QStringLiteral("screens/browser-access.png"));

    click(QStringLiteral("removeAll"));
    // The accept button is clicked only after the dialog reports itself open.
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("browserAccessConfirm"))->property("opened").toBool(); }));
    click(QStringLiteral("acceptConfirm"));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("noBrowserAccess")); }));
    EXPECT_TRUE(access().savedChats().isEmpty());
}

// One chat's section in its Chat Settings: nothing until the chat has access, then its rows, and
// Remove All… for this chat alone.
TEST_F(BrowserAccessModelTest, TheChatsSectionShowsOnlyWhileItHasAccess)
{
    EngineApp::set(engine(), fixture.app.get());
    loadSource("import QtQuick\nimport QtQuick.Layouts\nimport Vantle.Browser\n"
               "ColumnLayout { width: 520; height: 400; BrowserAccessChatSection { chatID: \"c1\"; name: \"Fix the build\" } }\n",
               QSize(520, 400));
    // The section is loaded before c1 has access and must appear by itself later, without being
    // loaded again.
    EXPECT_FALSE(visible(QStringLiteral("browserAccessSection")));
    allow(QStringLiteral("c1"), "https://docs.example");
    // A second chat with access gives the two later checks their meaning: its site must not show
    // here, and its access must outlast the removal for c1.
    allow(QStringLiteral("c2"), "https://other.example");
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("browserAccessSection")));
    EXPECT_TRUE(visible(QStringLiteral("accessRow.https://docs.example")));
    // The other chat's row must not exist at all; a row that is merely hidden would fail here.
    EXPECT_EQ(find(QStringLiteral("accessRow.https://other.example")), nullptr) << "another chat's site";

    click(QStringLiteral("removeChatAccess"));
    ASSERT_TRUE(view_test::waitFor([&] { return find(QStringLiteral("browserAccessConfirm"))->property("opened").toBool(); }));
    // The section was given a name, but the question about removing its access still says "This
    // Chat".
    EXPECT_EQ(property(QStringLiteral("browserAccessConfirm"), "title").toString(),
              QStringLiteral("Remove Browser Access for This Chat?"));
    click(QStringLiteral("acceptConfirm"));
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("browserAccessSection")); }));
    EXPECT_EQ(access().access(QStringLiteral("c2"), QUrl(QStringLiteral("https://other.example"))), Access::look);
}

} // namespace
