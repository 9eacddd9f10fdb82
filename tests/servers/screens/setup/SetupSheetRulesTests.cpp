// The Set Up sheet's rules: steps to run, the sudo prompt, the details text, and what is read from
// and kept in the saved passwords.

#include "servers/screens/setup/AgentLoginOffer.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/SetupSheetRules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the plan the tests below share: three steps in the order node, daemon, linger, with just
// the sudo mode left to the caller. The boolean marks a step that needs admin rights, so node and
// linger are admin steps and daemon is not. Ids, titles and commands are repeated word for word in
// the expectations.
SetupPlan planWith(const QString &sudo)
{
    SetupPlan plan;
    plan.sudo = sudo;
    plan.system = QStringLiteral("Debian GNU/Linux 12 (x86_64)");
    plan.steps = {{"node", "Install Node.js and npm", "", true, "sudo apt-get install -y nodejs npm"},
                  {"daemon", "Install the Vantle Daemon", "", false, "cd bin && mv x vantled"},
                  {"linger", "Keep agents working", "", true, "sudo loginctl enable-linger ann"}};
    return plan;
}

TEST(SetupSheetRules, StepsAndAdminCommandsFollowTheSudoMode)
{
    const SetupPlan password = planWith(QStringLiteral("password"));
    EXPECT_TRUE(SetupSheetRules::needsPassword(password));
    // The second argument says whether to leave the admin steps out. With false, all three run in
    // plan order; with true, node and linger drop out and daemon alone remains.
    EXPECT_EQ(SetupSheetRules::stepsToRun(password, false), (QStringList{"node", "daemon", "linger"}));
    EXPECT_EQ(SetupSheetRules::stepsToRun(password, true), QStringList{"daemon"});
    // Without sudo the admin steps drop out even though the caller did not ask to skip them.
    EXPECT_EQ(SetupSheetRules::stepsToRun(planWith(QStringLiteral("none")), false), QStringList{"daemon"});
    EXPECT_FALSE(SetupSheetRules::needsPassword(planWith(QStringLiteral("nopasswd"))));
    // The admin steps' commands are joined by a newline, with none at the end, so the text can be
    // pasted as it is. The daemon's command is not among them.
    EXPECT_EQ(SetupSheetRules::adminCommands(password),
              QStringLiteral("sudo apt-get install -y nodejs npm\nsudo loginctl enable-linger ann"));
}

TEST(SetupSheetRules, TheSudoPromptCountsTheAdminSteps)
{
    // The first argument is the number of admin steps. The second puts "Your key logged you in."
    // in front; without it the text starts directly with the steps. The wording follows the count:
    // 1 gives "This step" and "it", 2 is spelled out as "two", and 5 is written as a digit with
    // "them".
    EXPECT_EQ(SetupSheetRules::sudoPromptText(1, true, "ann", "Box"),
              QStringLiteral("Your key logged you in. This step uses sudo, which asks for ann's account password on Box; a key "
                             "can't answer it. Enter it to do it now, or leave it empty to skip it for now."));
    EXPECT_TRUE(SetupSheetRules::sudoPromptText(2, false, "ann", "Box").startsWith(QLatin1String("These two steps use sudo")));
    EXPECT_TRUE(SetupSheetRules::sudoPromptText(5, false, "ann", "Box").endsWith(QLatin1String("skip them for now.")));
    EXPECT_TRUE(SetupSheetRules::sudoPromptText(5, false, "ann", "Box").startsWith(QLatin1String("These 5 steps use")));
}

TEST(SetupSheetRules, DetailsTextListsIssuesAndResultsWithTheirCommands)
{
    SetupPlan plan = planWith(QStringLiteral("password"));
    plan.issues = {{"disk", "Only 9 MB are free.", QStringLiteral("Free some space.")}};
    // The results differ from the plan on purpose: daemon comes before node, linger has no result,
    // and "other" matches no step. The text must follow the order of the results.
    const QList<SetupStepResult> results{
        {"daemon", "done", "Done.", std::nullopt},
        {"node", "needs_admin", "It needs the password for sudo.", QStringLiteral("sudo apt-get x")},
        {"other", "failed", "No.", std::nullopt}};
    // A step's title and its "$" command are looked up in the plan by id. "other" isn't there, so
    // its id stands as the title and no command follows. For node, the result's own command comes
    // first without "$", then the plan's.
    EXPECT_EQ(SetupSheetRules::detailsText(plan, results, "Box", "ann"),
              QStringLiteral("Vantle setup on Box: Debian GNU/Linux 12 (x86_64), as ann, admin password\n"
                             "ISSUE disk: Only 9 MB are free.\n  Free some space.\n"
                             "DONE Install the Vantle Daemon: Done.\n  $ cd bin && mv x vantled\n"
                             "NEEDS_ADMIN Install Node.js and npm: It needs the password for sudo.\n  sudo apt-get x\n"
                             "  $ sudo apt-get install -y nodejs npm\n"
                             "FAILED other: No."));
}

// A shelf in memory that can refuse reads.
class SetupShelf : public PasswordShelf {
public:
    // Keyed by the server id's text, and public so that a test can compare the stored bytes
    // without going through read().
    QHash<QString, QByteArray> items;
    // Just reads fail. Storing still works, so a record wrongly written over would show up in the
    // items.
    bool failReads = false;
    std::optional<QByteArray> read(const QString &id) override
    {
        // Throwing means "can't tell", while nullopt below means "no record". The code under test
        // must keep the two apart.
        if (failReads)
            throw VaultError::unavailable();
        const auto it = items.constFind(id);
        return it == items.constEnd() ? std::nullopt : std::optional(*it);
    }
    void store(const QByteArray &data, const QString &id) override { items.insert(id, data); }
    void remove(const QString &id) override { items.remove(id); }
    QStringList serverIDs() override { return items.keys(); }
};

TEST(SetupSheetRules, TheSudoPasswordIsKeptWithoutEverReplacingAnUnreadableRecord)
{
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Shared, so the test can switch failReads on while the passwords object goes on using the
    // same shelf.
    auto shelf = std::make_shared<SetupShelf>();
    ServerPasswords passwords(defaults, shelf);
    const QUuid fresh = QUuid::createUuid(), known = QUuid::createUuid(), locked = QUuid::createUuid();

    // Nothing saved: the sudo password serves as the SSH password too.
    EXPECT_EQ(SetupSheetRules::savedSudoPassword(passwords, fresh), std::nullopt);
    SetupSheetRules::keepSudoPassword(passwords, fresh, QStringLiteral("root-pw"));
    EXPECT_EQ(passwords.read(fresh), (SavedPassword{"root-pw", "root-pw"}));
    EXPECT_EQ(SetupSheetRules::savedSudoPassword(passwords, fresh), QStringLiteral("root-pw"));

    // A saved SSH password stays.
    passwords.save(QStringLiteral("ssh-pw"), QStringLiteral("old"), known);
    SetupSheetRules::keepSudoPassword(passwords, known, QStringLiteral("new"));
    EXPECT_EQ(passwords.read(known), (SavedPassword{"ssh-pw", "new"}));

    // A record that can't be read is neither offered nor replaced.
    passwords.save(QStringLiteral("ssh-pw"), QStringLiteral("sudo-pw"), locked);
    // Taken before reads start to fail, as the reference for the last check.
    const QByteArray before = shelf->items.value(uuidText(locked));
    shelf->failReads = true;
    EXPECT_EQ(SetupSheetRules::savedSudoPassword(passwords, locked), std::nullopt);
    // With the read failing, the saved SSH password can't be carried over. Handling this like the
    // "nothing saved" case would put "typed" in both places and lose "ssh-pw".
    SetupSheetRules::keepSudoPassword(passwords, locked, QStringLiteral("typed"));
    EXPECT_EQ(shelf->items.value(uuidText(locked)), before);
}

// The ordinary login offered when agents won't run as root: shown only for such agents, and only
// a plain login name ever reaches the commands, which make it reachable with root's own keys.
TEST(AgentLoginOffers, ExplainsWhyAndMakesCommandsOnlyFromAPlainLoginName)
{
    AgentLoginOffer offer;
    EXPECT_FALSE(offer.shown());
    offer.setRefusers({QStringLiteral("Claude")});
    offer.setHost(QStringLiteral("box.example"));
    ASSERT_TRUE(offer.shown());
    EXPECT_TRUE(offer.explanation().contains(QStringLiteral("Claude won't run as root"))) << offer.explanation().toStdString();
    // No login name was set yet: the default, "vantle", is acceptable and already appears in the
    // commands.
    EXPECT_EQ(offer.problem(), QString());
    // The order matters: the login must exist before anything can be owned by it, and .ssh must
    // exist before the keys are copied into it. The "~" is root's home, since root runs these.
    EXPECT_EQ(offer.commands(),
              QStringLiteral("useradd --create-home --home-dir /home/vantle --shell /bin/sh vantle\n"
                             "install -d -m 0700 -o vantle -g vantle /home/vantle/.ssh\n"
                             "install -m 0600 -o vantle -g vantle ~/.ssh/authorized_keys "
                             "/home/vantle/.ssh/authorized_keys"));
    EXPECT_TRUE(offer.afterwards().contains(QStringLiteral("vantle@box.example"))) << offer.afterwards().toStdString();

    // The two long names sit on either side of the length limit: 32 characters pass, 33 don't.
    // "ann" with a newline at its end is refused too, which a pattern ending in "$" can let
    // through.
    struct Case {
        const char *name;
        bool usable;
    } cases[] = {
        {"agents", true}, {"_ann-2", true},      {"a234567890123456789012345678901b", true},
        {"root", false},  {"", false},           {"Ann", false},
        {"2ann", false},  {"ann;reboot", false}, {"ann bob", false},
        {"-ann", false},  {"$(id)", false},      {"a2345678901234567890123456789012c", false},
        {"ann\n", false},
    };
    for (const Case &c : cases) {
        offer.setLoginName(QString::fromUtf8(c.name));
        EXPECT_EQ(offer.problem().isEmpty(), c.usable) << c.name;
        // A refused name gives no commands at all, not commands with the name cleaned up.
        EXPECT_EQ(offer.commands().isEmpty(), !c.usable) << c.name;
        if (c.usable) {
            // The space at the end makes sure the whole name was used, not just its beginning.
            EXPECT_TRUE(offer.commands().startsWith(QStringLiteral("useradd --create-home --home-dir /home/")
                                                    + QString::fromUtf8(c.name) + u' '))
                << c.name;
        }
    }
    offer.setRefusers({});
    EXPECT_FALSE(offer.shown());
}

} // namespace
