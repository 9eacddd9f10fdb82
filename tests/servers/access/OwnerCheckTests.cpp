// The check that the person at this device is its owner: the login password goes to PAM, here a
// stand-in service of the test's own (a script that knows one password), never the machine's real
// login. Then a saved password is revealed only after that check.

#include "GuardedTask.h"
#include "PamStandIn.h"
#include "TestSupport.h"

#include "core/Defaults.h"
#include "core/Json.h"
#include "core/auth/LocalAuthentication.h"
#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/access/ServerPasswords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::awaitGuarded;
using testing_support::eventually;
using testing_support::Pending;

using pam_stand_in::rightPassword;
using pam_stand_in::StandInService;

TEST(LocalAuthentication, AsksTheServiceItIsGiven)
{
    // Has to outlive the checks made with it: its temporary folder holds the PAM files and is
    // deleted with it.
    StandInService pam;
    const LocalAuthentication check = pam.service();
    EXPECT_EQ(check.checkNow(rightPassword), LocalAuthentication::Outcome::granted);
    EXPECT_EQ(check.checkNow(QStringLiteral("wrong")), LocalAuthentication::Outcome::refused);
    // An empty password is an ordinary wrong answer, not a sign that PAM can't check.
    EXPECT_EQ(check.checkNow(QString()), LocalAuthentication::Outcome::refused);
    // Even the right password gives `unavailable` when the module can't be loaded.
    // DeviceOwnerCheck relies on the difference: it asks again after a refusal but gives up here.
    EXPECT_EQ(pam.service(QStringLiteral("vantle-broken")).checkNow(rightPassword), LocalAuthentication::Outcome::unavailable);
    // Off the main thread, answered on it.
    EXPECT_EQ(awaitGuarded(check.check(rightPassword)), LocalAuthentication::Outcome::granted);
    EXPECT_FALSE(LocalAuthentication::currentUser().isEmpty());
}

TEST(DeviceOwnerCheck, KeepsAskingUntilTheRightPasswordOrCancel)
{
    StandInService pam;
    DeviceOwnerCheck owner(pam.service());
    // The question is left open while the test plays the person. Its state can be read on the next
    // line without waiting.
    Pending<bool> asked(owner.authenticate(QStringLiteral("Show the saved password for web-1.")));
    EXPECT_TRUE(owner.asking());
    EXPECT_EQ(owner.reason(), QStringLiteral("Show the saved password for web-1."));
    EXPECT_TRUE(owner.mistake().isEmpty());

    owner.submit(QStringLiteral("wrong"));
    // submit() returns before PAM has answered, so the result may be looked at only once
    // checking() is false.
    ASSERT_TRUE(eventually([&] { return !owner.checking(); }));
    // A refusal doesn't finish the caller's task; the same question stays open and shows the
    // mistake.
    EXPECT_FALSE(asked.done());
    EXPECT_TRUE(owner.asking());
    EXPECT_EQ(owner.mistake(), QStringLiteral("That isn't the login password of %1. Try again.").arg(owner.user()));

    owner.submit(rightPassword);
    EXPECT_TRUE(asked.result());
    EXPECT_FALSE(owner.asking());

    // Cancel: not granted.
    Pending<bool> cancelled(owner.authenticate(QStringLiteral("again")));
    owner.cancel();
    EXPECT_FALSE(cancelled.result());
    EXPECT_FALSE(owner.asking());

    // Wrong every time: the question ends unanswered.
    Pending<bool> guessing(owner.authenticate(QStringLiteral("guess")));
    // The wait comes before each submit, so a guess goes in only when the previous check is over.
    // After the last allowed try the task ends with false by itself.
    for (int i = 0; i < DeviceOwnerCheck::maxTries; ++i) {
        ASSERT_TRUE(eventually([&] { return !owner.checking(); }));
        owner.submit(QStringLiteral("guess %1").arg(i));
    }
    EXPECT_FALSE(guessing.result());
    EXPECT_FALSE(owner.asking());

    // A newer question takes the prompt: the older one ends unanswered.
    Pending<bool> first(owner.authenticate(QStringLiteral("first")));
    // The prompt holds one question at a time, so the first caller gets false and isn't queued
    // behind the second.
    Pending<bool> second(owner.authenticate(QStringLiteral("second")));
    EXPECT_FALSE(first.result());
    EXPECT_EQ(owner.reason(), QStringLiteral("second"));
    EXPECT_TRUE(owner.asking());
    owner.submit(rightPassword);
    EXPECT_TRUE(second.result());
}

// Unlike a wrong password, a broken service ends the question after one submit. The mistake stays
// readable after the prompt has closed, so the person can learn why.
TEST(DeviceOwnerCheck, APamThatCannotCheckGrantsNothing)
{
    StandInService pam;
    DeviceOwnerCheck owner(pam.service(QStringLiteral("vantle-broken")));
    Pending<bool> asked(owner.authenticate(QStringLiteral("reason")));
    owner.submit(rightPassword);
    EXPECT_FALSE(asked.result());
    EXPECT_FALSE(owner.asking());
    EXPECT_EQ(owner.mistake(), QStringLiteral("This device can't check your login password right now."));
}

TEST(DeviceOwnerCheck, ASavedPasswordShowsOnlyAfterThePamCheck)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    MemorySecretStore secrets;
    // Declared after `secrets`, so it is destroyed before the store it refers to, and in place
    // before ServerPasswords is made.
    ScopedSecretStore scoped(secrets);
    StandInService pam;
    DeviceOwnerCheck owner(pam.service());
    ServerPasswords passwords(defaults);
    // Joins the two classes: reveal() awaits this answer before it gives anything out. `owner` is
    // captured by reference and is declared earlier, so it outlives the callback.
    passwords.authenticate = [&owner](QString reason) { return owner.authenticate(std::move(reason)); };
    const QUuid server = QUuid::createUuid();
    passwords.save(QStringLiteral("hunter2"), QStringLiteral("root-pw"), server);

    Pending<std::optional<SavedPassword>> refused(passwords.reveal(server, QStringLiteral("web-1")));
    EXPECT_EQ(owner.reason(), QStringLiteral("Show the saved password for web-1."));
    owner.submit(QStringLiteral("not it"));
    // Waits for the refusal to show, so that the cancel falls on an open question and not on a
    // running check.
    ASSERT_TRUE(eventually([&] { return !owner.mistake().isEmpty(); }));
    owner.cancel();
    // A cancelled question gives an empty result, not an error.
    EXPECT_EQ(refused.result(), std::nullopt);

    // Asks afresh: the outcome of the cancelled question doesn't carry over.
    Pending<std::optional<SavedPassword>> shown(passwords.reveal(server, QStringLiteral("web-1")));
    owner.submit(rightPassword);
    EXPECT_EQ(shown.result(), (SavedPassword{"hunter2", "root-pw"}));
}

} // namespace
