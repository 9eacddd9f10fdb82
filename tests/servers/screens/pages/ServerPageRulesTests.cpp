// The rules of a server's page that need no server: the login status row, the relay and resting
// rows, the group picker's names and moves, and the Edit Connection sheet's reading of its fields.

#include "core/Date.h"
#include "servers/ServerStore.h"
#include "servers/screens/pages/ConnectionSection.h"
#include "servers/screens/pages/EditConnectionRules.h"
#include "servers/screens/pages/GroupChoices.h"
#include "servers/screens/pages/ServerInstalledModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ConnectionSection::LinkFacts;
using ConnectionSection::LoginStatus;
using Login = LinkFacts::LoginKind;

// Builds the record the tests start from. Each call creates a fresh id, so two servers with the
// same name are still different records. The port and relay are left at the defaults of Server,
// and the Edit Connection tests lean on that: they treat port "22" with no relay as unchanged, so
// a different default port would break them.
Server named(const QString &name, const QString &group = {})
{
    Server server;
    server.id = QUuid::createUuid();
    server.name = name;
    server.host = QStringLiteral("box.example.com");
    server.user = QStringLiteral("ann");
    server.group = group;
    return server;
}

} // namespace

// A password or key login decides the status whatever the flags say. Only with Login::none are the
// flags read, and the first one that is true wins.
TEST(LoginStatusRule, takesTheLoginFirstThenTheFlagsInOrder)
{
    struct Row {
        // The rows fill LinkFacts by position. Its four flags are all bool, so swapping two of
        // them in the struct would still compile but would quietly change what each row tests.
        LinkFacts facts;
        LoginStatus status;
    };
    // Later flags are left true on purpose, to prove the order and not just the mapping. In the
    // fourth row the second, third and fourth flags are all set and the answer is still refused;
    // clearing the second turns it into refusingNetwork.
    const QList<Row> rows = {
        {{Login::password, true, true, true, true}, LoginStatus::password},
        {{Login::key, true, true, true, true}, LoginStatus::key},
        {{Login::none, true, true, false, false}, LoginStatus::localNetwork},
        {{Login::none, false, true, true, true}, LoginStatus::refused},
        {{Login::none, false, false, true, true}, LoginStatus::refusingNetwork},
        {{Login::none, false, false, false, true}, LoginStatus::reconnecting},
        {{Login::none, false, false, false, false}, LoginStatus::notConnected},
    };
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ConnectionSection::loginStatus(rows[i].facts), rows[i].status) << "row " << i;
}

// A refusal message that is already worded is shown as it stands, even when a name is given too.
// Without one the sentence is built around the name, or around "The server" when there is no name.
TEST(LoginStatusRule, wordsKeyLoginsAndRefusals)
{
    EXPECT_EQ(ConnectionSection::keyLoginText(QStringLiteral("laptop")), QStringLiteral("Logs in with laptop"));
    EXPECT_EQ(ConnectionSection::keyLoginText(std::nullopt), QStringLiteral("Logs in with this device's key"));
    EXPECT_EQ(ConnectionSection::loginRefusedText({}, QStringLiteral("web")),
              QStringLiteral("web didn't accept any of this computer's keys."));
    EXPECT_EQ(ConnectionSection::loginRefusedText({}, std::nullopt),
              QStringLiteral("The server didn't accept any of this computer's keys."));
    EXPECT_EQ(ConnectionSection::loginRefusedText(QStringLiteral("web said no."), QStringLiteral("web")),
              QStringLiteral("web said no."));
}

TEST(ConnectionRows, nameTheRelayOrSayDirectly)
{
    // The folder is declared before the store so that it is destroyed after it; the store's file
    // path stays valid for the store's whole life.
    QTemporaryDir folder;
    ServerStore store(folder.filePath(QStringLiteral("servers.json")));
    const Server relay = named(QStringLiteral("jump"));
    store.add(relay);
    EXPECT_EQ(ConnectionSection::reachThrough(relay.id, store), QStringLiteral("jump"));
    EXPECT_EQ(ConnectionSection::reachThrough(std::nullopt, store), QStringLiteral("Directly"));
    // An id that the store doesn't hold reads the same as having no relay, so a dangling relay id
    // gives a plain row and not an empty name.
    EXPECT_EQ(ConnectionSection::reachThrough(QUuid::createUuid(), store), QStringLiteral("Directly"));
}

TEST(ConnectionRows, restingAgeIsTheShortCheckedTextInLowerCase)
{
    const Date now = Date::fromUnix(1800000000);
    struct Row {
        std::optional<Date> checked;
        const char *value;
    };
    // Ages are cut down to whole units, not rounded: 90 minutes is 1 hr and 36 hours is 1 d. A
    // check time 30 seconds ahead of now, as a clock adjustment can produce, reads "just now" and
    // not as a negative age.
    const QList<Row> rows = {
        {now.addingSeconds(-5), "Resting \u00B7 checked just now"},
        {now.addingSeconds(30), "Resting \u00B7 checked just now"},
        {now.addingSeconds(-90 * 60), "Resting \u00B7 checked 1 hr ago"},
        {now.addingSeconds(-36 * 3600), "Resting \u00B7 checked 1 d ago"},
        {std::nullopt, "Resting \u00B7 not checked yet"},
    };
    // The text has to be decoded as UTF-8 because the middle dot takes two bytes there; fromLatin1
    // would turn it into two characters.
    for (const Row &row : rows)
        EXPECT_EQ(ConnectionSection::restingValue(row.checked, now), QString::fromUtf8(row.value));
}

TEST(GroupPickerRule, gathersDistinctGroupsInNaturalOrder)
{
    // Six servers give four names: the second "beta" merges with the first, and the server without
    // a group adds nothing. Plain text order would put "alpha 10" before "alpha 9" and treat
    // capitals apart; natural order compares the numbers.
    const QList<Server> servers = {named(QStringLiteral("a"), QStringLiteral("beta")),
                                   named(QStringLiteral("b"), QStringLiteral("Alpha")),
                                   named(QStringLiteral("c"), QStringLiteral("alpha 10")),
                                   named(QStringLiteral("d"), QStringLiteral("alpha 9")),
                                   named(QStringLiteral("e")),
                                   named(QStringLiteral("f"), QStringLiteral("beta"))};
    // The extra parentheses around the expected list are needed: the macro would otherwise take
    // the commas inside the braces as separators between its own arguments.
    EXPECT_EQ(
        GroupChoices::names(servers, QStringLiteral("beta")),
        (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha 9"), QStringLiteral("alpha 10"), QStringLiteral("beta")}));
    EXPECT_TRUE(GroupChoices::names({named(QStringLiteral("a"))}, {}).isEmpty());
    // The page's own group is offered even when the store no longer has it.
    EXPECT_EQ(GroupChoices::names({}, QStringLiteral("Lab")), QStringList{QStringLiteral("Lab")});
}

TEST(GroupPickerRule, movesOnlyToAnotherGroupAndTrimsTypedNames)
{
    const Server server = named(QStringLiteral("a"), QStringLiteral("Lab"));
    // Choosing the group the server is already in gives no record at all, so a caller must test
    // the result before reading it. Moving to the empty name does give a record, one with its
    // group cleared.
    EXPECT_FALSE(GroupChoices::moved(server, QStringLiteral("Lab")));
    EXPECT_EQ(GroupChoices::moved(server, QString())->group, QString());
    EXPECT_EQ(GroupChoices::trimmedName(QStringLiteral("  Lab \t ")), QStringLiteral("Lab"));
    // Only spaces and tabs are trimmed from the ends; line breaks stay part of the name.
    EXPECT_EQ(GroupChoices::trimmedName(QStringLiteral("\nLab\n")), QStringLiteral("\nLab\n"));
    EXPECT_EQ(GroupChoices::trimmedName(QStringLiteral("   ")), QString());
    // The tag that stands for making a new group must not equal a group a user could really have
    // called "new".
    EXPECT_NE(GroupChoices::newGroupTag(), QStringLiteral("new"));
    EXPECT_EQ(GroupChoices::newGroupTag().size(), 4);
}

TEST(EditConnectionRule, readsThePortAsTyped)
{
    struct Row {
        const char *port;
        std::optional<quint16> number;
    };
    // A leading sign and leading zeros are accepted, so "022" is 22 and "-0" is 0. The value must
    // then fit 0 to 65535: "65536" gives no number instead of wrapping round to 0. Spaces aren't
    // trimmed here, unlike in the host and user fields.
    const QList<Row> rows = {{"22", 22},
                             {"022", 22},
                             {"+2222", 2222},
                             {"0", 0},
                             {"-0", 0},
                             {"65535", 65535},
                             {"65536", std::nullopt},
                             {"-1", std::nullopt},
                             {" 22", std::nullopt},
                             {"", std::nullopt},
                             {"2a", std::nullopt}};
    for (const Row &row : rows)
        EXPECT_EQ(EditConnectionRules::portNumber(QString::fromLatin1(row.port)), row.number) << row.port;
}

// Host, port and relay make up the connection; the user doesn't. Hosts are compared trimmed and
// without regard to case, and ports as numbers, so "022" equals a saved 22.
TEST(EditConnectionRule, decidesWhatCountsAsANewConnection)
{
    Server saved = named(QStringLiteral("web"));
    saved.host = QStringLiteral("Web.Example.com");
    const QUuid relay = QUuid::createUuid();
    struct Row {
        EditConnectionRules::Fields fields;
        bool changed;
        bool canSave;
        const char *title;
    };
    const QString user = QStringLiteral("ann");
    // Changed and saveable are separate answers. Port " 22" has no number, so it counts as changed
    // yet can't be saved, while a blank user leaves the connection unchanged but still blocks
    // saving.
    const QList<Row> rows = {
        {{QStringLiteral("web.example.com"), QStringLiteral("22"), user, {}}, false, true, "Save"},
        {{QStringLiteral("  Web.Example.com\t"), QStringLiteral("022"), user, {}}, false, true, "Save"},
        {{QStringLiteral("other.example.com"), QStringLiteral("22"), user, {}}, true, true, "Continue"},
        {{QStringLiteral("web.example.com"), QStringLiteral("2222"), user, {}}, true, true, "Continue"},
        {{QStringLiteral("web.example.com"), QStringLiteral(" 22"), user, {}}, true, false, "Continue"},
        {{QStringLiteral("web.example.com"), QStringLiteral("22"), user, relay}, true, true, "Continue"},
        {{QStringLiteral("web.example.com"), QStringLiteral("22"), QStringLiteral(" \t"), {}}, false, false, "Save"},
        {{QStringLiteral(""), QStringLiteral("22"), user, {}}, true, false, "Continue"},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(EditConnectionRules::connectionChanged(row.fields, saved), row.changed) << "row " << i;
        EXPECT_EQ(EditConnectionRules::canSave(row.fields), row.canSave) << "row " << i;
        EXPECT_EQ(EditConnectionRules::confirmTitle(row.fields, saved, false), QString::fromLatin1(row.title)) << "row " << i;
        // Once the last argument is true the title no longer depends on the fields, not even in
        // the rows that can't be saved.
        EXPECT_EQ(EditConnectionRules::confirmTitle(row.fields, saved, true), QStringLiteral("It Matches")) << "row " << i;
    }
    // Dropping a relay the server had is a change too.
    saved.viaID = relay;
    EXPECT_TRUE(EditConnectionRules::connectionChanged({saved.host, QStringLiteral("22"), user, {}}, saved));
}

// The edits pile up on one set of fields, which shows the precedence: after the host changes, the
// new user is still there, but the identity footer replaces the login one.
TEST(EditConnectionRule, footerFollowsTheChange)
{
    const Server saved = named(QStringLiteral("web"));
    auto fields = EditConnectionRules::from(saved);
    EXPECT_EQ(EditConnectionRules::footer(fields, saved), QStringLiteral("Its chats, saved password and keys stay with it."));
    fields.user = QStringLiteral(" deploy ");
    EXPECT_EQ(EditConnectionRules::footer(fields, saved),
              QStringLiteral("This device may need to log in once as deploy with a password; if so, the server will offer it."));
    fields.host = QStringLiteral("new.example.com");
    EXPECT_EQ(EditConnectionRules::footer(fields, saved),
              QStringLiteral("A new address, port or relay means checking the server's identity again before saving."));
    EXPECT_EQ(EditConnectionRules::identityAddress(fields), QStringLiteral("deploy@new.example.com:22"));
}

// The result starts from the stored record, so what the sheet doesn't edit, such as the group,
// survives. The host is trimmed but keeps its typed capitals, although comparison ignores them.
TEST(EditConnectionRule, savesTrimmedFieldsOverTheStoredRecordAndPinsOnlyAConfirmedKey)
{
    Server stored = named(QStringLiteral("web"), QStringLiteral("Lab"));
    stored.hostKey = QStringLiteral("ssh-ed25519 OLD");
    stored.hostKeyFingerprint = QStringLiteral("SHA256:old");
    EditConnectionRules::Fields fields{QStringLiteral(" Web.Example.com "), QStringLiteral("022"), QStringLiteral(" deploy"), {}};
    // With no confirmed key passed in, the stored host key is carried over and not cleared.
    const Server plain = EditConnectionRules::saved(stored, fields, std::nullopt, std::nullopt);
    EXPECT_EQ(plain.host, QStringLiteral("Web.Example.com"));
    EXPECT_EQ(plain.port, 22);
    EXPECT_EQ(plain.user, QStringLiteral("deploy"));
    EXPECT_EQ(plain.group, QStringLiteral("Lab"));
    EXPECT_EQ(plain.hostKey, stored.hostKey);
    const Server pinned = EditConnectionRules::saved(stored, fields, QStringLiteral("ssh-ed25519 NEW"),
                                                     QStringLiteral("SHA256:new"));
    EXPECT_EQ(pinned.hostKey, QStringLiteral("ssh-ed25519 NEW"));
    EXPECT_EQ(pinned.hostKeyFingerprint, QStringLiteral("SHA256:new"));
}

// The message is put together from two independent parts: the administrator sentence follows the
// flag, and the sandbox advice follows the "bubblewrap" id. With neither, as for "daemon" here,
// the text is empty.
TEST(InstalledItemRule, confirmationSaysWhatRemovingNeeds)
{
    struct Row {
        bool admin;
        const char *id;
        const char *message;
    };
    const QList<Row> rows = {
        {true, "bubblewrap",
         "This needs an administrator's password (sudo). To run agents unsandboxed but keep bubblewrap, turn off Sandbox agents instead."},
        {false, "bubblewrap", "To run agents unsandboxed but keep bubblewrap, turn off Sandbox agents instead."},
        {true, "linger", "This needs an administrator's password (sudo)."},
        {false, "daemon", ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ServerInstalledModel::itemMessage(row.admin, QString::fromLatin1(row.id)), QString::fromLatin1(row.message))
            << row.id;
}
