// The chats' stored access per site, any-site drive, ask policies and known chats: lookups,
// changes, what is written to the settings and read back at the next start, and forgetting.

#include "AgentTestPrinters.h"
#include "FakeAgentTabs.h"

#include "browser/AgentAccess.h"
#include "browser/GuardRails.h"
#include "core/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using agent_test::json;
using agent_test::url;

using Access = AgentAccess::Access;
using Source = AgentAccess::AccessSource;
using Policy = AgentAccess::AskPolicy;

// Runs the stored access rules against a real settings file in a temporary folder. Changes go
// through the access object into the settings, and a restart builds both anew from the file, so
// what a test sees afterwards was really written. Table keys are the chat id, a space, and a site
// key or "*" for any site. The hook records each request to drop a tab's grants as one line of
// text. The access object holds on to the settings and the rails, so it is declared after them and
// goes before them.
class AgentAccessTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    agent_test::WordRails rails;
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(folder.filePath(QStringLiteral("defaults.json")));
    std::unique_ptr<AgentAccess> access = std::make_unique<AgentAccess>(*defaults, rails);
    QStringList dropped;

    void SetUp() override { hook(); }
    void hook()
    {
        access->dropTabGrants = [this](const QString &chat, const std::optional<QStringList> &domains,
                                       const std::optional<QStringList> &hosts) {
            dropped << chat + QLatin1Char(' ') + (domains ? domains->join(QLatin1Char(',')) : QStringLiteral("all"))
                    + QLatin1Char(' ') + (hosts ? hosts->join(QLatin1Char(',')) : QStringLiteral("all"));
        };
    }
    // The next start: the tables are read again from what was written.
    void restart()
    {
        access.reset();
        defaults = std::make_unique<Defaults>(folder.filePath(QStringLiteral("defaults.json")));
        access = std::make_unique<AgentAccess>(*defaults, rails);
        hook();
    }
};

} // namespace

// Access is asked per chat and per address. The site's own entry and the chat's any-site entry are
// separate rows, and the last argument of setAccess says whether the any-site row goes when a
// site's level is set.
TEST_F(AgentAccessTest, LevelsPerSiteAndOnAnySite)
{
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://a.example/")), Access::off);
    EXPECT_EQ(access->askPolicy(QStringLiteral("c1")), Policy::important);

    access->setAccess(Access::look, url("https://a.example/x"), QStringLiteral("c1"), Source::person, true);
    // The key ignores the path and the case of the host, so /y on A.example finds what was set for
    // /x on a.example.
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://A.example/y")), Access::look);
    // An explicit default port is another site.
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://a.example:443/")), Access::off);
    EXPECT_EQ(access->access(QStringLiteral("c2"), url("https://a.example/")), Access::off);

    access->setAccess(Access::driveAny, url("https://a.example/"), QStringLiteral("c1"), Source::person, true);
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://elsewhere.example/")), Access::driveAny);
    // Any-site drive still needs a site: a blank page has no key, so it stays off.
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("about:blank")), Access::off);
    // Any-site drive gives nothing on a sensitive site: its own entry decides.
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://my.bank.example/")), Access::off);
    access->setAccess(Access::look, url("https://my.bank.example/"), QStringLiteral("c1"), Source::person, false);
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://my.bank.example/")), Access::look);
    // Setting any-site drive left the site entries; the menu's drive (dropping any-site) ends it.
    EXPECT_EQ(access->accessTable().value(QStringLiteral("c1 https://a.example")), QStringLiteral("look"));
    access->setAccess(Access::drive, url("https://b.example/"), QStringLiteral("c1"), Source::person, false);
    // With false as the last argument, the any-site row outlives a change to one site; the same
    // call with true removes it.
    EXPECT_TRUE(access->accessTable().contains(QStringLiteral("c1 *")));
    access->setAccess(Access::drive, url("https://b.example/"), QStringLiteral("c1"), Source::person, true);
    EXPECT_FALSE(access->accessTable().contains(QStringLiteral("c1 *")));
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://elsewhere.example/")), Access::off);

    // Off is never stored, and takes the source with it.
    access->setAccess(Access::off, url("https://b.example/"), QStringLiteral("c1"), Source::person, false);
    EXPECT_FALSE(access->accessTable().contains(QStringLiteral("c1 https://b.example")));
    EXPECT_FALSE(access->sourceTable().contains(QStringLiteral("c1 https://b.example")));
    // No site key: nothing changes.
    access->setAccess(Access::drive, url("about:blank"), QStringLiteral("c1"), Source::person, true);
    // The two rows left are the look entries for a.example and my.bank.example. The call before
    // this asked to drop any-site drive as well, yet added and removed nothing.
    EXPECT_EQ(access->accessTable().size(), 2);
}

// Follows what a chat has been given through a restart, then takes it back one piece at a time.
TEST_F(AgentAccessTest, SavedChatsPoliciesAndTheNextStart)
{
    // The z site is stored before the a site on purpose: the list read back has them the other way
    // round, so its order does not come from the order of the calls.
    access->setAccess(Access::drive, url("https://z.example/"), QStringLiteral("c2"), Source::carried, false);
    access->setAccess(Access::look, url("https://a.example/"), QStringLiteral("c2"), std::nullopt, false);
    access->setAccess(Access::driveAny, url("https://a.example/"), QStringLiteral("c2"), Source::person, false);
    access->setAskPolicy(Policy::never, QStringLiteral("c1"));
    access->setAskPolicy(Policy::every, QStringLiteral("c3"));
    // The important policy is the default, so choosing it removes the row instead of writing one.
    // That is why chat c3 is missing from the saved chats below.
    access->setAskPolicy(Policy::important, QStringLiteral("c3"));
    EXPECT_FALSE(access->policyTable().contains(QStringLiteral("c3")));
    restart();

    // A chat is listed for a policy alone (c1) or for access alone (c2). Any-site drive shows up
    // as the flag, not as a site row, and a site set without a source reads back without one.
    const QList<AgentAccess::SavedChat> expected{
        {QStringLiteral("c1"), false, {}, Policy::never},
        {QStringLiteral("c2"),
         true,
         {{QStringLiteral("c2"), QStringLiteral("https://a.example"), Access::look, std::nullopt},
          {QStringLiteral("c2"), QStringLiteral("https://z.example"), Access::drive, Source::carried}},
         std::nullopt}};
    EXPECT_EQ(access->savedChats(), expected);
    EXPECT_EQ(access->askPolicy(QStringLiteral("c1")), Policy::never);

    access->stopAnySite(QStringLiteral("c2"));
    // Ending any-site drive uncovers the level the site had been given itself.
    EXPECT_EQ(access->access(QStringLiteral("c2"), url("https://z.example/")), Access::drive);
    access->removeSite(QStringLiteral("https://z.example"), QStringLiteral("c2"));
    EXPECT_EQ(access->access(QStringLiteral("c2"), url("https://z.example/")), Access::off);
    // Only removeSite asked for grants to be dropped, naming the site's domain and its host;
    // stopAnySite left no line here.
    EXPECT_EQ(dropped, QStringList{QStringLiteral("c2 z.example z.example")});
}

// Two kinds of bad data are told apart: a value of the wrong JSON type spoils its whole access
// table, while an unknown word spoils only its own row.
TEST_F(AgentAccessTest, TablesOfTheWrongShapeAndUnknownValuesReadAsAbsent)
{
    // The number 3 is enough to lose the good row beside it, so a.example reads as off too.
    defaults->setValue(QStringLiteral("browser.agentAccess"),
                       QJsonObject{{"c1 https://a.example", "drive"}, {"c1 https://b.example", 3}});
    defaults->setValue(QStringLiteral("browser.askPolicy"), QJsonObject{{"c1", "sometimes"}, {"c2", "never"}});
    defaults->setValue(QStringLiteral("browser.agentAccessChats"),
                       QJsonObject{{"c1", QJsonObject{{"server", "not a uuid"}, {"name", "One"}}}});
    // The tables are read when the access object is built, so values written straight to the
    // settings count only after this.
    restart();
    EXPECT_TRUE(access->accessTable().isEmpty());
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://a.example/")), Access::off);
    EXPECT_EQ(access->askPolicy(QStringLiteral("c1")), Policy::important);
    EXPECT_EQ(access->askPolicy(QStringLiteral("c2")), Policy::never);
    // A server id that does not parse makes the whole known chat absent, although its name is
    // readable.
    EXPECT_EQ(access->knownChat(QStringLiteral("c1")), std::nullopt);

    defaults->setValue(QStringLiteral("browser.agentAccess"),
                       QJsonObject{{"c1 https://a.example", "drive_any"}, {"c1 https://b.example", "lots"}, {"nospace", "look"}});
    restart();
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://a.example/")), Access::driveAny);
    EXPECT_EQ(access->access(QStringLiteral("c1"), url("https://b.example/")), Access::off);
    // The key "nospace" cannot be split into chat and site, so it adds no third chat. The policy
    // table is still the one written earlier.
    ASSERT_EQ(access->savedChats().size(), 2); // c1 (one readable site) and c2 (its policy)
    EXPECT_EQ(access->savedChats().first().sites.size(), 1);
}

// Ties chats to the server that lists them, since a server's list may only make its own chats
// disappear.
TEST_F(AgentAccessTest, KnownChatsFollowTheServersAndForgettingKeepsOtherChats)
{
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    std::optional<QString> title = QStringLiteral("Fix CI");
    // Stands in for the app's chat list. It knows 12 and 123 but not 77, which therefore has no
    // name or server until a session list brings them.
    access->findChat = [&](const QString &id) -> std::optional<std::pair<QUuid, AgentAccess::ListedChat>> {
        if (id == QLatin1String("12") || id == QLatin1String("123"))
            return std::make_pair(one, AgentAccess::ListedChat{id, title});
        return std::nullopt;
    };
    access->setAccess(Access::look, url("https://a.example/"), QStringLiteral("12"), Source::person, false);
    access->setAccess(Access::look, url("https://a.example/"), QStringLiteral("123"), Source::person, false);
    access->noteDenied(QStringLiteral("12"), QStringLiteral("https://a.example"), Date::fromReference(1));
    access->noteDenied(QStringLiteral("123"), QStringLiteral("https://a.example"), Date::fromReference(1));
    EXPECT_EQ(access->knownChat(QStringLiteral("12")), (AgentAccess::KnownChat{one, QStringLiteral("Fix CI")}));

    // A title that goes keeps the last name; an untitled chat first met is "New chat".
    access->noteSessions({{QStringLiteral("12"), std::nullopt}, {QStringLiteral("123"), QStringLiteral("Other")}}, one, false);
    // The list gave no title for this chat, and the name learned earlier is kept rather than
    // replaced by "New chat".
    EXPECT_EQ(access->knownChat(QStringLiteral("12"))->name, QStringLiteral("Fix CI"));
    EXPECT_EQ(access->knownChat(QStringLiteral("123"))->name, QStringLiteral("Other"));
    access->setAskPolicy(Policy::every, QStringLiteral("77"));
    access->noteSessions({{QStringLiteral("77"), std::nullopt}}, two, false);
    EXPECT_EQ(access->knownChat(QStringLiteral("77")), (AgentAccess::KnownChat{two, QStringLiteral("New chat")}));

    // Forgetting chat 12 leaves chat 123, whose id begins with it.
    access->forget(QStringLiteral("12"));
    EXPECT_EQ(access->access(QStringLiteral("12"), url("https://a.example/")), Access::off);
    EXPECT_EQ(access->access(QStringLiteral("123"), url("https://a.example/")), Access::look);
    EXPECT_EQ(access->deniedAt(QStringLiteral("12"), QStringLiteral("https://a.example")), std::nullopt);
    EXPECT_TRUE(access->deniedAt(QStringLiteral("123"), QStringLiteral("https://a.example")).has_value());
    EXPECT_EQ(access->knownChat(QStringLiteral("12")), std::nullopt);
    // Forgetting passes neither domains nor hosts, which the hook writes as "all": every grant of
    // the chat goes.
    EXPECT_EQ(dropped, QStringList{QStringLiteral("12 all all")});

    // A complete list forgets only the absent chats of its own server.
    access->noteSessions({}, one, false);
    // The last argument says whether the list is complete. An empty partial list proves nothing,
    // so the chat stays.
    EXPECT_TRUE(access->knownChat(QStringLiteral("123")));
    access->noteSessions({}, one, true);
    EXPECT_FALSE(access->knownChat(QStringLiteral("123")));
    // Chat 77 belongs to the other server, whose list this was not.
    EXPECT_TRUE(access->knownChat(QStringLiteral("77")));

    access->moveServer(two, one);
    restart();
    // The move is written to the settings, so the chat is found under its new server after a
    // restart.
    EXPECT_EQ(access->knownChat(QStringLiteral("77"))->serverID, one);
    access->forgetServer(one);
    // Forgetting a server takes its chats' settings along, so the policy falls back to the
    // default.
    EXPECT_EQ(access->askPolicy(QStringLiteral("77")), Policy::important);
    EXPECT_TRUE(access->savedChats().isEmpty());
}
