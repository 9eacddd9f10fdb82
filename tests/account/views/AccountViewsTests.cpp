// The account page and its sheets, offscreen, against the real vantle-service on loopback: an
// account made, signed in to, recovered with its recovery code, joined by pairing and given a
// new device, its password changed and the account deleted, all through what a person sees.
// The engine's waits run on the manual clock, which the waits here move on.

#include "ClosedPort.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "ViewTest.h"
#include "ViewTestApp.h"
#include "forwards/ForwardLibrary.h"

#include "account/screens/AccountPage.h"
#include "account/views/AccountSettings.h"
#include "account/views/RecoveryCodePrinter.h"
#include "app/model/PushRegistrar.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncKey.h"
#include "servers/views/EngineApp.h"

#include <QCoro/QCoroTask>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// The one master password for every account made here. createThroughThePage sets it and
// otherDevice signs in with it, so the two helpers have to keep using the same value.
const QString password = QStringLiteral("correct horse battery staple");

// Each test gets a service and an app of its own, so accounts made in one test are unknown to the
// next. The service is a plain member and the app is built in SetUp and dropped in TearDown, which
// keeps the service running for the whole life of the app that talks to it.
class AccountViewsTest : public ViewTest {
protected:
    ServiceProcess service;
    std::unique_ptr<ViewTestApp> t;

    void SetUp() override
    {
        ViewTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown. The
        // app pointer is null then, and resetting it does no harm.
        ASSERT_TRUE(service.listening());
        t = std::make_unique<ViewTestApp>();
        t->usedKeys << QStringLiteral("account.serviceAddress") << QStringLiteral("sync.removedNotice");
        Defaults::shared().setString(QStringLiteral("account.serviceAddress"), service.address());
        const QString data = t->path("sync");
        // The path is worked out once and captured by value. The folder is made on every call, so
        // it exists by the time sync is told where it is.
        t->sync->dataDirectory = [data] {
            QDir().mkpath(data);
            return data;
        };
        // The tests look for this name again: in the "on Desk" endings of the recovery code's
        // record and in the device name carried by the pairing link.
        t->sync->deviceName = [] { return QStringLiteral("Desk"); };
        // Any question whether the owner is present is answered yes at once, since nobody is there
        // to answer a prompt in an offscreen run.
        t->sync->confirmsOwner = [](QString) -> QCoro::Task<bool> { co_return true; };
        EngineApp::set(engine(), t->app.get());
        // Loading comes last, so the page's first look at the app already finds the local
        // service's address, the data folder and the device name.
        ASSERT_TRUE(load(QStringLiteral("Vantle.Account"), QStringLiteral("AccountView"), {}, QSize(560, 760)));
    }
    void TearDown() override
    {
        // The view fixture is taken down before the app it was showing, the reverse of the order
        // in SetUp.
        ViewTest::TearDown();
        t.reset();
    }

    // The page object is read from the root item's property on each call. The result is null if
    // the root holds no AccountPage, and callers use it unchecked.
    AccountPage *page() const { return qobject_cast<AccountPage *>(root()->property("page").value<QObject *>()); }
    // The sheet on screen, and a named item in it.
    QObject *sheet() const
    {
        // The host item stays while its "item" property changes with the sheet, so a null result
        // is how the tests see that no sheet is open.
        QObject *content = find(QStringLiteral("accountSheetContent"));
        return content ? content->property("item").value<QObject *>() : nullptr;
    }
    // Searches the sheet as it stands at the moment of the call. A sheet can change its content
    // between steps, as the sign-in form does on "forgotPassword", so tests ask again by name and
    // do not keep the pointer. With several matches the first one wins.
    QObject *inSheet(const QString &name) const
    {
        QObject *host = sheet();
        const auto found = host ? view_test::findAll(host, name) : QList<QObject *>();
        return found.isEmpty() ? nullptr : found.first();
    }
    // The removal sheet is separate from the account sheet: sheet() is null while it is up, so
    // inSheet cannot reach this password field.
    QObject *removal() const
    {
        const auto found = view_test::findAll(find(QStringLiteral("removalSheet")), QStringLiteral("password"));
        return found.isEmpty() ? nullptr : found.first();
    }
    // Types into a labelled field as a person would.
    static void type(QObject *formField, const QString &text)
    {
        ASSERT_NE(formField, nullptr);
        // The labelled form field wraps the real input and exposes it as "field". Setting text
        // from code does not make a Qt Quick text input emit textEdited, which it keeps for edits
        // by a person, so the signal is sent by hand for handlers that listen to it.
        QObject *field = formField->property("field").value<QObject *>();
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "textEdited");
    }
    void typeIn(const QString &name, const QString &text) { type(inSheet(name), text); }
    static void press(QObject *button)
    {
        ASSERT_NE(button, nullptr);
        // Invoking the signal would work on a disabled button too, so the enabled state is checked
        // first. A failed ASSERT leaves only this helper; the calling test goes on and fails at
        // its next check.
        ASSERT_TRUE(button->property("enabled").toBool()) << button->objectName().toStdString();
        QMetaObject::invokeMethod(button, "clicked");
    }
    void pressInSheet(const QString &name) { press(inSheet(name)); }
    // A missing item reads as empty text. Waits for a non-empty text can therefore start before
    // the item exists, but an empty result does not prove that the item is there.
    static QString textOf(QObject *object) { return object ? object->property("text").toString() : QString(); }
    static bool shown(QObject *object)
    {
        // QQuickItem::isVisible takes the parents into account, so an item inside a hidden section
        // counts as not shown. Null counts as not shown too.
        auto *item = qobject_cast<QQuickItem *>(object);
        return item && item->isVisible();
    }
    // Waits for the service while the engine's own waits pass on the manual clock.
    bool settle(const std::function<bool()> &condition, int ms = 20000)
    {
        return view_test::waitFor(
            [&] {
                // The clock moves before each look at the condition, the successful one included.
                // Forty looks, for instance, pass ten seconds for the engine however little real
                // time they took.
                t->time.clock.advanceSeconds(0.25);
                return condition();
            },
            ms);
    }
    void openSheet(const char *name)
    {
        press(find(QString::fromLatin1(name)));
        view_test::drain();
        // Stops the helper when the press opened nothing, and names the button that was meant to
        // open the sheet.
        ASSERT_NE(sheet(), nullptr) << name;
    }

    // Creates the account through the page and leaves the recovery code's welcome page up.
    void createThroughThePage(const QString &email)
    {
        openSheet("createAccount");
        EXPECT_EQ(sheet()->property("implicitWidth").toReal(), 480);
        // The keyboard is in the first field.
        EXPECT_TRUE(view_test::waitFor(
            [&] {
                return inSheet(QStringLiteral("email"))->property("field").value<QObject *>()->property("activeFocus").toBool();
            },
            2000));
        EXPECT_FALSE(inSheet(QStringLiteral("confirmButton"))->property("enabled").toBool());
        typeIn(QStringLiteral("email"), email);
        typeIn(QStringLiteral("password"), password);
        // A password without its repetition is not enough to go on; the button opens up only after
        // the "again" field is filled below.
        EXPECT_FALSE(inSheet(QStringLiteral("confirmButton"))->property("enabled").toBool());
        typeIn(QStringLiteral("again"), password);
        pressInSheet(QStringLiteral("confirmButton"));
        // Being signed in says nothing about what the sheet shows. Waiting for the "ready" item as
        // well keeps the caller's next confirmButton press from landing on the form that was just
        // sent.
        ASSERT_TRUE(settle([&] { return t->sync->isSignedIn() && inSheet(QStringLiteral("ready")); }));
    }

    // Another device of the account, signed in on its own.
    std::shared_ptr<SyncAccount> otherDevice(const QString &email, MemorySecretStore &ring, QTemporaryDir &dir)
    {
        // The laptop's key is made while its own secret store is in force, which keeps it apart
        // from this computer's key. The swap ends with the function.
        ScopedSecretStore scoped(ring);
        const SyncKey::Loaded key = SyncKey::loadOrCreate();
        SyncAccount::Local local{dir.path(), QStringLiteral("Laptop"), QStringLiteral("linux"), key.publicKey, key.signer};
        std::shared_ptr<SyncAccount> account;
        bool done = false;
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine. It
        // is therefore named and kept in scope through the wait; called as a temporary, it would
        // leave the coroutine reading dead captures after its first suspension.
        auto signIn = [&]() -> QCoro::Task<void> {
            account = co_await SyncAccount::signIn(service.address(), email, password, local);
            done = true;
        };
        // A QCoro task starts running when it is called and goes on as settle turns the event
        // loop. If the sign-in throws, done stays false, the wait runs out and the account
        // returned is null.
        auto task = signIn();
        settle([&] { return done; });
        return account;
    }
};

TEST_F(AccountViewsTest, ANewAccountGetsItsRecoveryCodeWhichRecoversIt)
{
    // Signed out: the page offers the three ways in.
    EXPECT_TRUE(visible(QStringLiteral("signedOut")));
    EXPECT_FALSE(visible(QStringLiteral("accountSection")));

    // Blanks in front, a tab behind and two capitals, so that both the trimming and the lower case
    // show in the address checked next.
    createThroughThePage(QStringLiteral("  Ann@Example.org\t"));
    // Sent without the blanks around it (the account keeps addresses in lower case).
    EXPECT_EQ(t->sync->email(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("title"))), QStringLiteral("Account Created"));
    // The welcome page makes the code with the password just chosen, asking for none.
    EXPECT_FALSE(shown(inSheet(QStringLiteral("password"))));
    pressInSheet(QStringLiteral("confirmButton"));
    // The code arrives after a round trip to the service. If it never comes, the sheet's own
    // problem text is printed with the failure.
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("codeLine0"))).isEmpty(); }))
        << textOf(inSheet(QStringLiteral("problem"))).toStdString();
    EXPECT_EQ(textOf(inSheet(QStringLiteral("title"))), QStringLiteral("Recovery Code"));
    // The code is split over two lines and the dash at the break is not shown, so it is put back
    // here. The result has to equal the text that the copy button carries.
    const QString code = textOf(inSheet(QStringLiteral("codeLine0"))) + QLatin1Char('-')
        + textOf(inSheet(QStringLiteral("codeLine1")));
    EXPECT_GE(code.size(), 26);
    EXPECT_EQ(inSheet(QStringLiteral("copyCode"))->property("text").toString(), code);
    EXPECT_TRUE(inSheet(QStringLiteral("copyCode"))->property("sensitive").toBool());
    // The two lines stand one under the other, in the large type.
    auto *line0 = qobject_cast<QQuickItem *>(inSheet(QStringLiteral("codeLine0")));
    auto *line1 = qobject_cast<QQuickItem *>(inSheet(QStringLiteral("codeLine1")));
    ASSERT_TRUE(line0 && line1);
    // (Once the sheet has laid the code out: the lines take their heights in the frame after the
    // code arrives.)
    settle([&] { return line1->mapToScene({0, 0}).y() >= line0->mapToScene({0, line0->height()}).y(); });
    // The result of the wait above is not looked at, so this check is the one that reports a
    // layout that never settled. The top of the second line has to be at or below the bottom of
    // the first.
    EXPECT_GE(line1->mapToScene({0, 0}).y(), line0->mapToScene({0, line0->height()}).y());
    EXPECT_GE(line0->property("font").value<QFont>().pixelSize(), 20);
    // Only "I've Saved It" closes the code page.
    EXPECT_FALSE(shown(inSheet(QStringLiteral("cancelButton"))));
    // In Qt Quick Controls the lowest bit of closePolicy is CloseOnPressOutside. It has to be off
    // here, or a stray click beside the sheet would lose a code that has not been written down.
    EXPECT_FALSE(property(QStringLiteral("accountSheet"), "closePolicy").toInt() & 0x1);
    pressInSheet(QStringLiteral("confirmButton"));
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);

    // The page now shows the account and when and where its code was made.
    EXPECT_TRUE(visible(QStringLiteral("accountSection")));
    EXPECT_EQ(text(QStringLiteral("email")), QStringLiteral("ann@example.org"));
    // The code's record reaches the page with the account's next change.
    EXPECT_TRUE(settle([&] { return !visible(QStringLiteral("noRecoveryCode")); }));
    // Only the ending is compared, because the text in front of it tells when the code was made
    // and changes from run to run.
    EXPECT_TRUE(text(QStringLiteral("recoveryCodeMade")).endsWith(QStringLiteral(" on Desk")));
    EXPECT_EQ(text(QStringLiteral("makeRecoveryCode")), QStringLiteral("Make a New Recovery Code…"));

    // A new code from the page asks for the password and says which code it replaces.
    openSheet("makeRecoveryCode");
    EXPECT_EQ(textOf(inSheet(QStringLiteral("title"))), QStringLiteral("Recovery Code"));
    EXPECT_TRUE(shown(inSheet(QStringLiteral("replacing"))));
    EXPECT_TRUE(textOf(inSheet(QStringLiteral("replacing"))).endsWith(QStringLiteral(" on Desk. The old one stops working.")));
    EXPECT_FALSE(inSheet(QStringLiteral("confirmButton"))->property("enabled").toBool());
    typeIn(QStringLiteral("password"), QStringLiteral("not the password"));
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))), QStringLiteral("That isn't your master password."));
    // A refused password stays in the field, so a small slip can be corrected without typing it
    // all again.
    EXPECT_EQ(textOf(inSheet(QStringLiteral("password"))), QStringLiteral("not the password"));
    pressInSheet(QStringLiteral("cancelButton"));
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);

    // Signed out, the password forgotten: the recovery code and a new password get back in.
    t->sync->signOutHere();
    view_test::drain();
    openSheet("signIn");
    typeIn(QStringLiteral("email"), QStringLiteral("Ann@Example.org"));
    typeIn(QStringLiteral("password"), QStringLiteral("typed wrong once"));
    pressInSheet(QStringLiteral("forgotPassword"));
    view_test::drain();
    // Moving from signing in to recovery keeps the address but drops the password. The recovery
    // form uses a field of the same name for the new password, and a failed old one must not slip
    // into it.
    EXPECT_EQ(sheet()->property("form").value<QObject *>()->property("password").toString(), QString());
    EXPECT_EQ(textOf(inSheet(QStringLiteral("email"))), QStringLiteral("Ann@Example.org"));
    QString wrong = code;
    // Exactly one character changes and the length and dashes stay. An initial A becomes B and
    // anything else becomes A, so the result differs from the real code whatever it starts with.
    wrong[0] = wrong[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    typeIn(QStringLiteral("code"), wrong);
    typeIn(QStringLiteral("password"), QStringLiteral("a new long password"));
    typeIn(QStringLiteral("again"), QStringLiteral("a new long password"));
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))), QStringLiteral("That email and recovery code don't match an account."));
    EXPECT_FALSE(t->sync->isSignedIn());
    // The code is accepted as people type it: a group pair such as ABCD-EFGH may come in as "abcd
    // efgh". The new password and its repetition are not typed again, so this also shows that the
    // failed try kept them.
    typeIn(QStringLiteral("code"), code.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')));
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return t->sync->isSignedIn() && sheet() == nullptr; }));
    EXPECT_TRUE(visible(QStringLiteral("accountSection")));
}

TEST_F(AccountViewsTest, TheJoinQuestionAnsweredCancelLeavesThisComputerWithoutAnAccount)
{
    // One server on this computer before the account exists is what gives the join question
    // something to ask about. The tests that add none reach the welcome page without being asked.
    t->add(QStringLiteral("Alpha"));
    openSheet("createAccount");
    typeIn(QStringLiteral("email"), QStringLiteral("fy@example.org"));
    typeIn(QStringLiteral("password"), password);
    typeIn(QStringLiteral("again"), password);
    pressInSheet(QStringLiteral("confirmButton"));
    // The account's creation stands still at this question until it is answered, so the wait is
    // for the question and not for being signed in.
    ASSERT_TRUE(settle([&] { return t->sync->joinQuestion().has_value(); }));
    view_test::drain();
    QObject *question = inSheet(QStringLiteral("joinQuestionText"));
    ASSERT_NE(question, nullptr);
    // The count comes from the single server added above, and the sentence uses the singular for
    // it.
    EXPECT_EQ(textOf(question), QStringLiteral("Add this computer's 1 server to your new account?"));
    EXPECT_TRUE(view_test::findAll(sheet(), QStringLiteral("joinQuestion")).value(0)->property("visible").toBool());
    press(inSheet(QStringLiteral("joinCancel")));
    ASSERT_TRUE(settle([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(t->sync->isSignedIn());
    EXPECT_FALSE(t->sync->joinQuestion());

    // Closing the sheet while the question waits answers it no.
    openSheet("createAccount");
    // A different address from the first round, so this try does not depend on what the cancelled
    // one left on the service.
    typeIn(QStringLiteral("email"), QStringLiteral("gu@example.org"));
    typeIn(QStringLiteral("password"), password);
    typeIn(QStringLiteral("again"), password);
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return t->sync->joinQuestion().has_value(); }));
    page()->closeSheet();
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);
    // The question is gone as soon as the sheet closes, but backing out of the half-made account
    // takes longer. That is why the signed-out state below is waited for and not checked at once.
    EXPECT_FALSE(t->sync->joinQuestion());
    ASSERT_TRUE(settle([&] { return t->sync->state() == SyncService::State::signedOut; }));
    EXPECT_FALSE(t->sync->isSignedIn());
}

TEST_F(AccountViewsTest, SigningInSaysWhenTheLoginDoesNotMatchAndKeepsWhatWasTyped)
{
    createThroughThePage(QStringLiteral("bo@example.org"));
    pressInSheet(QStringLiteral("cancelButton")); // "Not Now"
    view_test::drain();
    t->sync->signOutHere();
    view_test::drain();

    // Escape closes the sheet; Return signs in.
    openSheet("signIn");
    // A real key event goes to the window here, because the point is whether the sheet handles the
    // key. Calling a signal directly would pass without any key handling.
    QTest::keyClick(window(), Qt::Key_Escape);
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);
    openSheet("signIn");
    typeIn(QStringLiteral("email"), QStringLiteral("bo@example.org"));
    typeIn(QStringLiteral("password"), QStringLiteral("not the password"));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))),
              QStringLiteral("That email and master password don't match an account."));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("password"))), QStringLiteral("not the password"));
    // Only the password is corrected. The address typed before the refusal has to be still in its
    // field for this sign-in to succeed.
    typeIn(QStringLiteral("password"), password);
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return t->sync->isSignedIn() && sheet() == nullptr; }));

    // A wrong current password is refused; the right one changes it, and the page says so.
    openSheet("changePassword");
    typeIn(QStringLiteral("current"), QStringLiteral("not the password"));
    typeIn(QStringLiteral("password"), QStringLiteral("another long password"));
    typeIn(QStringLiteral("again"), QStringLiteral("another long password"));
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))), QStringLiteral("That isn't your current master password."));
    // The new password and its repetition are left as they were typed before the refusal; only the
    // current password is put right.
    typeIn(QStringLiteral("current"), password);
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return sheet() == nullptr; }));
    EXPECT_TRUE(page()->passwordChanged());
    EXPECT_EQ(property(QStringLiteral("passwordSection"), "footer").toString(),
              QStringLiteral("Password changed. Your other devices stay signed in."));
}

TEST_F(AccountViewsTest, ThisComputerJoinsByPairingWithTheCheckCodeTheOtherDeviceSees)
{
    // The account exists on another device only.
    {
        // Making the account through the page and then signing out leaves it known to the service
        // while this computer is outside it, which is the starting point for pairing.
        createThroughThePage(QStringLiteral("cy@example.org"));
        pressInSheet(QStringLiteral("cancelButton"));
        view_test::drain();
        t->sync->signOutHere();
        view_test::drain();
    }
    // Declared before the laptop's account so that they are destroyed after it: the account was
    // given this folder's path.
    MemorySecretStore ring;
    QTemporaryDir dir;
    const auto laptop = otherDevice(QStringLiteral("cy@example.org"), ring, dir);
    ASSERT_TRUE(laptop);

    openSheet("pairThisDevice");
    ASSERT_TRUE(settle([&] { return shown(inSheet(QStringLiteral("qr"))); }));
    EXPECT_FALSE(shown(inSheet(QStringLiteral("qrWaiting"))));
    EXPECT_TRUE(shown(inSheet(QStringLiteral("copyLink"))));
    EXPECT_TRUE(shown(inSheet(QStringLiteral("waiting"))));
    QObject *pairing = sheet()->property("pairing").value<QObject *>();
    // Taking the link from the sheet does the work of the other device's camera, which would read
    // it from the QR code.
    const QString link = pairing->property("link").toString();
    EXPECT_TRUE(link.startsWith(QLatin1String("vantle://pair/v1/")));
    // The approving device shows the same check code as this one.
    EXPECT_EQ(pairingCheck(link).checkCode, textOf(inSheet(QStringLiteral("checkCode"))));
    EXPECT_EQ(pairingCheck(link).deviceName, QStringLiteral("Desk"));

    bool approved = false;
    // If approving throws, approved stays false and the wait below fails the test. The lambda is
    // named so that its captures last as long as the coroutine.
    auto approve = [&]() -> QCoro::Task<void> {
        co_await laptop->approvePairing(link);
        approved = true;
    };
    auto task = approve();
    ASSERT_TRUE(settle([&] { return approved; }));
    // Approval on the laptop finishes first. This computer learns of it through its own waiting,
    // which needs the manual clock to keep moving, so it gets a wait of its own.
    ASSERT_TRUE(settle([&] { return inSheet(QStringLiteral("doneTitle")) != nullptr; }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("doneTitle"))), QStringLiteral("Signed in as cy@example.org"));
    EXPECT_TRUE(t->sync->isSignedIn());
    pressInSheet(QStringLiteral("confirmButton"));
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(AccountViewsTest, AnOfferThatCannotBeMadeSaysWhyAndOffersANewCode)
{
    // Nothing listens at this address.
    const testing_support::ClosedPort closed;
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.port());
    // The view is already loaded, so this also relies on the address being read when the offer is
    // made and not once at start.
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), address);
    openSheet("pairThisDevice");
    ASSERT_TRUE(settle([&] { return shown(inSheet(QStringLiteral("newCode"))); }));
    EXPECT_FALSE(textOf(inSheet(QStringLiteral("pairingProblem"))).isEmpty());
    EXPECT_FALSE(shown(inSheet(QStringLiteral("waiting"))));
    // No offer yet: the QR place waits, and neither check code nor link shows.
    EXPECT_TRUE(shown(inSheet(QStringLiteral("qrWaiting"))));
    EXPECT_FALSE(shown(inSheet(QStringLiteral("checkCode"))));
    EXPECT_FALSE(shown(inSheet(QStringLiteral("copyLink"))));

    // With the service there, "New Code" brings an offer.
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), service.address());
    pressInSheet(QStringLiteral("newCode"));
    view_test::drain();
    // The button goes away as soon as it is pressed, before the new offer has arrived, so draining
    // the pending events is enough here and the service is not waited for.
    EXPECT_FALSE(shown(inSheet(QStringLiteral("newCode"))));
    ASSERT_TRUE(settle([&] { return shown(inSheet(QStringLiteral("qr"))); }));
    EXPECT_TRUE(shown(inSheet(QStringLiteral("waiting"))));
    EXPECT_TRUE(shown(inSheet(QStringLiteral("checkCode"))));
}

TEST_F(AccountViewsTest, ANewDeviceIsAddedFromItsLinkThenRemovedWithThePasswordChangeAfter)
{
    createThroughThePage(QStringLiteral("di@example.org"));
    pressInSheet(QStringLiteral("cancelButton"));
    view_test::drain();

    // The new device's offer, as it would show it.
    MemorySecretStore ring;
    QTemporaryDir dir;
    std::shared_ptr<PairingOffer> offer;
    {
        // Inside this block the secret store is the phone's, so the offer is made with the phone's
        // own key. After the block this computer's store is in force again for adding the device.
        ScopedSecretStore scoped(ring);
        const SyncKey::Loaded key = SyncKey::loadOrCreate();
        // The apostrophe and the double quotes are there to be found unchanged in the question
        // that names the device.
        SyncAccount::Local local{dir.path(), QStringLiteral("Ann's \"new\" Phone"), QStringLiteral("linux"), key.publicKey,
                                 key.signer};
        auto make = [&]() -> QCoro::Task<void> { offer = co_await PairingOffer::create(service.address(), local); };
        auto task = make();
        ASSERT_TRUE(settle([&] { return offer != nullptr; }));
    }

    openSheet("addDevice");
    EXPECT_FALSE(inSheet(QStringLiteral("continue"))->property("enabled").toBool());
    // The beginning is that of a real pairing link and the rest is not, so the refusal has to come
    // from reading the contents. Nothing is sent for this, and draining is enough to see the
    // answer.
    typeIn(QStringLiteral("link"), QStringLiteral("vantle://pair/v1/?nothing"));
    pressInSheet(QStringLiteral("continue"));
    view_test::drain();
    EXPECT_TRUE(textOf(inSheet(QStringLiteral("problem"))).startsWith(QStringLiteral("That isn't a code for adding a device.")));
    // Blanks and a line break around a pasted link are ignored.
    typeIn(QStringLiteral("link"), QStringLiteral("  ") + offer->link() + QStringLiteral("\n"));
    pressInSheet(QStringLiteral("continue"));
    view_test::drain();
    ASSERT_NE(inSheet(QStringLiteral("headline")), nullptr);
    EXPECT_EQ(textOf(inSheet(QStringLiteral("headline"))), QStringLiteral("Add Ann's \"new\" Phone to your account?"));
    // One code comes from the link typed in here and the other from the phone's offer itself. They
    // have to agree, as a person compares the two screens before confirming.
    EXPECT_EQ(textOf(inSheet(QStringLiteral("checkCode"))), offer->checkCode());
    pressInSheet(QStringLiteral("confirmButton"));

    // The new device takes up the account when it sees the approval.
    std::shared_ptr<SyncAccount> phone;
    // An approval that comes back empty means not yet, so it is asked for again until an account
    // arrives. The coroutine runs alongside this computer's sheet, both driven by the one settle
    // below.
    auto poll = [&]() -> QCoro::Task<void> {
        while (!phone)
            phone = co_await offer->approval();
    };
    auto polling = poll();
    // Two sides have to finish, the phone taking up the account and the sheet here saying so, and
    // they may do so in either order. The limit is twice the usual one.
    ASSERT_TRUE(settle([&] { return phone != nullptr && inSheet(QStringLiteral("doneTitle")) != nullptr; }, 40000));
    const QString title = textOf(inSheet(QStringLiteral("doneTitle")));
    // Either title is right: the test does not fix whether the device's name is known at the
    // moment the sheet finishes.
    EXPECT_TRUE(title == QStringLiteral("Ann's \"new\" Phone was added") || title == QStringLiteral("Your new device was added"))
        << title.toStdString();
    pressInSheet(QStringLiteral("confirmButton"));
    view_test::drain();
    // The new device's first pull sends the statement that vouches for it, as its app does once it
    // has joined; until then this computer does not list it.
    auto phonePull = [&]() -> QCoro::Task<void> { co_await phone->pull(); };
    // The task is not waited for by itself. What counts is its effect, the second device appearing
    // in this computer's list.
    auto pulled = phonePull();
    ASSERT_TRUE(settle([&] { return t->sync->devices().size() == 2; }));

    // Removing it with "Change my password too" opens the change-password sheet once it has gone.
    press(find(QStringLiteral("removeDevice1"))); // this computer's row comes first
    view_test::drain();
    ASSERT_NE(removal(), nullptr);
    QObject *toggle = view_test::findAll(find(QStringLiteral("removalSheet")), QStringLiteral("changePassword")).value(0);
    ASSERT_NE(toggle, nullptr);
    // Setting checked from code changes the switch but does not emit toggled, which Qt Quick
    // Controls keeps for a person's action. The signal is sent by hand so that the sheet learns of
    // the choice.
    toggle->setProperty("checked", true);
    QMetaObject::invokeMethod(toggle, "toggled");
    type(removal(), QStringLiteral("wrong password!"));
    // Emitting accepted is what pressing Return in the field would do.
    QMetaObject::invokeMethod(removal()->property("field").value<QObject *>(), "accepted");
    ASSERT_TRUE(settle([&] {
        const auto problems = view_test::findAll(find(QStringLiteral("removalSheet")), QStringLiteral("problem"));
        return !problems.isEmpty() && !textOf(problems.first()).isEmpty();
    }));
    EXPECT_EQ(sheet(), nullptr); // nothing follows a failure
    // The switch is not set again, so the request to change the password has to survive the
    // refused try for the sheet below to open.
    type(removal(), password);
    QMetaObject::invokeMethod(removal()->property("field").value<QObject *>(), "accepted");
    // Both are needed: the list is back to this computer alone, and the next sheet has opened
    // without another press.
    ASSERT_TRUE(settle([&] { return t->sync->devices().size() == 1 && sheet() != nullptr; }, 40000));
    EXPECT_EQ(page()->sheet(), QStringLiteral("changePassword"));
    EXPECT_FALSE(property(QStringLiteral("removalSheet"), "visible").toBool());
}

TEST_F(AccountViewsTest, AClickedPairingLinkOpensAddDeviceWithTheLinkChecked)
{
    // Signed out, the check still shows the device and its code; adding it then says why not.
    t->sync->setPendingPairingLink(QStringLiteral("vantle://pair/v1/?not-a-link"));
    view_test::drain();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(page()->sheet(), QStringLiteral("addDevice"));
    // The page takes the link out of the service once it has it, so the same link does not open
    // the sheet a second time.
    EXPECT_FALSE(t->sync->pendingPairingLink());
    EXPECT_EQ(textOf(inSheet(QStringLiteral("link"))), QStringLiteral("vantle://pair/v1/?not-a-link"));
    EXPECT_TRUE(textOf(inSheet(QStringLiteral("problem"))).startsWith(QStringLiteral("That isn't a code for adding a device.")));

    // A well-formed link put together by hand, with no offer behind it on the service. That is
    // enough because the check works on the link's contents alone.
    PairingLink link;
    link.service = ServiceAddress::parse(service.address());
    link.offer = QString(32, QLatin1Char('b'));
    link.boxKey = QByteArray(32, '\3');
    link.deviceKey = QByteArray(32, '\4');
    // Markup in a device name has to appear as typed. A label that guessed the format would show
    // the word in bold and hide the tags.
    link.deviceName = QStringLiteral("<b>Phone</b>");
    // A second click while the sheet is up checks the new link in place.
    t->sync->setPendingPairingLink(link.text());
    view_test::drain();
    ASSERT_NE(inSheet(QStringLiteral("headline")), nullptr);
    EXPECT_EQ(textOf(inSheet(QStringLiteral("headline"))), QStringLiteral("Add <b>Phone</b> to your account?"));
    EXPECT_EQ(inSheet(QStringLiteral("headline"))->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("checkCode"))), link.checkCode());
    // The check needed no account, but adding the device does, so the refusal comes only at this
    // step.
    pressInSheet(QStringLiteral("confirmButton"));
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))), QStringLiteral("This device isn't signed in to an account."));
}

TEST_F(AccountViewsTest, DeletingTheAccountAsksForThePasswordAndThenOffersToClearThisComputer)
{
    createThroughThePage(QStringLiteral("ed@example.org"));
    pressInSheet(QStringLiteral("cancelButton"));
    view_test::drain();
    // Added after the account was made. A server already here at that point would have brought up
    // the join question and stopped createThroughThePage.
    t->add(QStringLiteral("Alpha"));

    openSheet("deleteAccount");
    EXPECT_FALSE(inSheet(QStringLiteral("confirmButton"))->property("enabled").toBool());
    typeIn(QStringLiteral("password"), QStringLiteral("   "));
    // Blanks count as something typed, because a password may consist of them. The button only
    // asks for a non-empty field and leaves the judging to the check of the password.
    EXPECT_TRUE(inSheet(QStringLiteral("confirmButton"))->property("enabled").toBool());
    // Calls the form directly and so passes over the "are you sure" question, which the second try
    // below goes through.
    QMetaObject::invokeMethod(sheet()->property("form").value<QObject *>(), "deleteAccount");
    ASSERT_TRUE(settle([&] { return !textOf(inSheet(QStringLiteral("problem"))).isEmpty(); }));
    EXPECT_EQ(textOf(inSheet(QStringLiteral("problem"))), QStringLiteral("That isn't your master password."));
    EXPECT_TRUE(t->sync->isSignedIn());

    typeIn(QStringLiteral("password"), password);
    pressInSheet(QStringLiteral("confirmButton")); // the question
    view_test::drain();
    // The press before this one only brought up the question. The deletion itself starts here.
    press(inSheet(QStringLiteral("confirmDeleteButton")));
    ASSERT_TRUE(settle([&] { return shown(inSheet(QStringLiteral("deleted"))); }));
    EXPECT_FALSE(shown(inSheet(QStringLiteral("problem"))));
    EXPECT_FALSE(t->sync->isSignedIn());
    EXPECT_EQ(t->app->store().servers().size(), 1); // what is on this computer stays
    pressInSheet(QStringLiteral("clearThisDevice"));
    view_test::drain();
    EXPECT_TRUE(t->app->store().servers().isEmpty());
    // Clearing can be done once; afterwards the button is gone and the footer tells what was
    // cleared.
    EXPECT_FALSE(shown(inSheet(QStringLiteral("clearThisDevice"))));
    EXPECT_EQ(
        property(QStringLiteral("deletedSection"), "footer").toString(),
        QStringLiteral("This device's servers, API keys, saved passwords and SSH keys are cleared too. Its own key stays."));
    pressInSheet(QStringLiteral("confirmButton")); // Done
    view_test::drain();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(visible(QStringLiteral("signedOut")));
}

// The banner without any service. The tests put sync into each state by hand, so every change is
// over after one drain and there is no waiting on a clock.
class SyncPausedBannerTest : public ViewTest {
protected:
    ViewTestApp t;
    void SetUp() override
    {
        ViewTest::SetUp();
        EngineApp::set(engine(), t.app.get());
        ASSERT_TRUE(load(QStringLiteral("Vantle.Account"), QStringLiteral("SyncPausedBanner"), {{QStringLiteral("width"), 260}}));
    }
    // The banner's field is the text input itself, so text and signal go straight to it, without
    // the inner "field" that the sheets' labelled fields have. The parameter hides the file's
    // password constant within this function.
    void typeInBanner(const QString &password)
    {
        QObject *field = find(QStringLiteral("bannerPassword"));
        field->setProperty("text", password);
        QMetaObject::invokeMethod(field, "textEdited");
    }
};

TEST_F(SyncPausedBannerTest, ShowsOnlyWhileSyncWaitsAndUnlocksInPlace)
{
    // Signed out, or signed in and not paused: nothing, and no room taken.
    t.sync->setNeedsUnlock(true);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("syncPausedBanner")));
    // Being invisible does not stop an item from having an implicit height, so a layout could
    // still leave a gap. Zero is what makes the banner take no room.
    EXPECT_EQ(property(QStringLiteral("syncPausedBanner"), "implicitHeight").toReal(), 0);
    t.sync->pretendSignedIn();
    t.sync->setNeedsUnlock(false);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("syncPausedBanner")));

    t.sync->setNeedsUnlock(true);
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("syncPausedBanner")));
    EXPECT_FALSE(enabled(QStringLiteral("bannerUnlock"))); // nothing typed
    // Return can reach the field even though the button is disabled, so the empty password has to
    // be stopped on this path as well. The list of tried passwords shows that no attempt was made.
    QMetaObject::invokeMethod(find(QStringLiteral("bannerPassword")), "accepted");
    view_test::drain();
    EXPECT_TRUE(t.sync->tried.isEmpty());

    // A wrong password stays with its sentence; the right one ends the pause and the banner.
    typeInBanner(QStringLiteral("wrong"));
    click(QStringLiteral("bannerUnlock"));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("bannerProblem")), QStringLiteral("That isn't the master password."));
    EXPECT_EQ(property(QStringLiteral("bannerPassword"), "text").toString(), QStringLiteral("wrong"));
    typeInBanner(t.sync->masterPassword);
    QMetaObject::invokeMethod(find(QStringLiteral("bannerPassword")), "accepted");
    view_test::drain();
    EXPECT_FALSE(t.sync->needsUnlock());
    EXPECT_FALSE(visible(QStringLiteral("syncPausedBanner")));
    // The banner is only hidden, not destroyed, so the master password would stay in its field if
    // it were not emptied on success.
    EXPECT_EQ(property(QStringLiteral("bannerPassword"), "text").toString(), QString());
}

// The page alone, with its state made by hand: signed in, two devices and no service process. This
// makes states and orders of calls reachable that would be hard to hold still against a running
// service.
class AccountPageStateTest : public ViewTest {
protected:
    ViewTestApp t;
    void SetUp() override
    {
        ViewTest::SetUp();
        t.usedKeys << QStringLiteral("account.serviceAddress");
        Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("http://127.0.0.1:9"));
        EngineApp::set(engine(), t.app.get());
        t.sync->pretendSignedIn();
        // The last value marks the device the page is running on, here d1. It decides which row
        // may be removed: the second row has the button and the first has none.
        t.sync->pretendDevices({SyncDevice{QStringLiteral("d1"), QStringLiteral("Desk"), QStringLiteral("linux"), true},
                                SyncDevice{QStringLiteral("d2"), QStringLiteral("<i>Old</i> laptop"), QStringLiteral("linux")}});
        ASSERT_TRUE(load(QStringLiteral("Vantle.Account"), QStringLiteral("AccountView"), {}, QSize(560, 900)));
    }
    AccountPage *page() const { return qobject_cast<AccountPage *>(root()->property("page").value<QObject *>()); }
};

TEST_F(AccountPageStateTest, APausedAccountOffersTheUnlockInPlaceOfSyncNowAndKeepsEverythingElse)
{
    // The account has not said whether the address is confirmed: nothing about it shows.
    EXPECT_FALSE(visible(QStringLiteral("notConfirmed")));
    EXPECT_FALSE(visible(QStringLiteral("resendGroup")));
    EXPECT_EQ(text(QStringLiteral("lastSynced")), QStringLiteral("Not yet"));
    EXPECT_EQ(text(QStringLiteral("syncNow")), QStringLiteral("Sync Now"));
    EXPECT_TRUE(visible(QStringLiteral("noRecoveryCode")));
    EXPECT_EQ(text(QStringLiteral("makeRecoveryCode")), QStringLiteral("Make Recovery Code…"));

    t.sync->setNeedsUnlock(true);
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("syncNow")), QStringLiteral("Unlock with Master Password…"));
    // The button index counts the rows from 0, so removeDevice1 is the old laptop. A paused
    // account must not lose any of these, since none of them is the syncing that waits.
    for (const char *name : {"addDevice", "changePassword", "makeRecoveryCode", "deleteAccount", "signOut", "removeDevice1"})
        EXPECT_TRUE(visible(QString::fromLatin1(name)) && enabled(QString::fromLatin1(name))) << name;
    // The same button that reads "Sync Now" otherwise. While sync is paused both its text and what
    // it opens change.
    click(QStringLiteral("syncNow"));
    view_test::drain();
    EXPECT_EQ(page()->sheet(), QStringLiteral("unlock"));
    page()->closeSheet();
    view_test::drain();

    // Device names are shown as they are; this device has no Remove….
    const auto names = view_test::findAll(find(QStringLiteral("devicesSection")), QStringLiteral("deviceName"));
    // A fatal check, because at(1) below would read past the end of a shorter list.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.at(1)->property("text").toString(), QStringLiteral("<i>Old</i> laptop"));
    EXPECT_EQ(names.at(1)->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_FALSE(visible(QStringLiteral("removeDevice0")));
}

TEST_F(AccountPageStateTest, ARemovalLeadsToThePasswordChangeOnlyWhenItWentThroughAndAskedForIt)
{
    // Cancelled: nothing follows.
    click(QStringLiteral("removeDevice1"));
    view_test::drain();
    ASSERT_EQ(page()->removingName(), QStringLiteral("<i>Old</i> laptop"));
    QObject *cancel = view_test::findAll(find(QStringLiteral("removalSheet")), QStringLiteral("cancelButton")).value(0);
    ASSERT_NE(cancel, nullptr);
    QMetaObject::invokeMethod(cancel, "clicked");
    view_test::drain();
    EXPECT_TRUE(page()->removingID().isEmpty());
    EXPECT_TRUE(page()->sheet().isEmpty());

    // Removed without the switch: nothing follows either.
    page()->remove(QStringLiteral("d2"));
    page()->removalDone(false);
    page()->removalClosed();
    EXPECT_TRUE(page()->sheet().isEmpty());

    // Removed with it: the change-password sheet, once the removal sheet is gone.
    page()->remove(QStringLiteral("d2"));
    view_test::drain();
    page()->removalDone(true);
    // The wish is only remembered at this point. Opening the next sheet here would put it up while
    // the removal sheet is still there, so the page waits for removalClosed.
    EXPECT_TRUE(page()->sheet().isEmpty());
    page()->removalClosed();
    EXPECT_EQ(page()->sheet(), QStringLiteral("changePassword"));
    // This device is never offered for removal.
    page()->closeSheet();
    // The page itself refuses its own device, and does not rely on the missing button: the id to
    // remove stays empty.
    page()->remove(QStringLiteral("d1"));
    EXPECT_TRUE(page()->removingID().isEmpty());
}

// A service reached through a port forward on this computer's loopback (as Set Up leaves one it
// installed) is named by the server behind the forward; any other address by its host.
TEST_F(AccountPageStateTest, TheAccountServiceIsNamedByTheServerItsForwardReaches)
{
    EXPECT_EQ(page()->domain(), QStringLiteral("127.0.0.1")) << "no forward serves port 9";
    const Server box = t.add(QStringLiteral("Box"));
    SavedForward forward = SavedForward::newFor(box.id);
    // The port the forward listens on is what ties it to the address, which ends in :9. The target
    // port is on the server's side and plays no part in the name.
    forward.listenPort = 9;
    forward.targetPort = 8443;
    t.app->forwards().put(forward);
    // Asked again right after the forward was stored, with no event loop turn in between, so the
    // name is worked out from the forwards at the time of the call.
    EXPECT_EQ(page()->domain(), QStringLiteral("the account service on Box"));
    // The port is still 9, but the host is not this computer's loopback. A match by port alone
    // would wrongly name the service after Box.
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("https://accounts.example.org:9"));
    EXPECT_EQ(page()->domain(), QStringLiteral("accounts.example.org"));
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("http://127.0.0.1:9"));
}

TEST_F(AccountPageStateTest, ReturnInTheAddressFieldOfTheAccountSheetSavesTheAddressAndKeepsTheSheet)
{
    // Replaces the page from SetUp with the sheet version, so root() below is the sheet and
    // carries the dismiss signal.
    ASSERT_TRUE(load(QStringLiteral("Vantle.Account"), QStringLiteral("AccountSheetView"), {}, QSize(560, 900)));
    // The signal is found by its text form, as the root is handled here as a plain object with no
    // C++ signal to point to.
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    auto *field = qobject_cast<QQuickItem *>(find(QStringLiteral("serviceAddress")));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    field->setProperty("text", QStringLiteral("http://127.0.0.1:8"));
    QMetaObject::invokeMethod(field, "textEdited");
    // Return means two things here, saving in the field and Done in the sheet. The field has to
    // keep the key to itself, or the sheet would close and the count below would be 1.
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("account.serviceAddress")).value_or(QString()),
              QStringLiteral("http://127.0.0.1:8"));
    EXPECT_EQ(dismissed.count(), 0);
    // Return elsewhere in the sheet is still its Done.
    field->setFocus(false);
    if (auto *sheet = qobject_cast<QQuickItem *>(root()))
        sheet->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    view_test::drain();
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(RecoveryCodePage, IsOneLetterPageOfPdfThatSavesWhereThePersonChose)
{
    const QByteArray pdf = RecoveryCodePrinter::pagePdf(QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345"), QString(),
                                                        QDate(2026, 12, 19));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The character after the name matters: the page tree is written as "/Type /Pages", and
    // counting the bare "/Type /Page" would include it. The three counts cover the separators that
    // may follow, and together they must find one page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
    // A US Letter page, in points.
    const QByteArray box = pdf.mid(pdf.indexOf("/MediaBox"), 40);
    // 8.5 by 11 inches at 72 points to the inch is 612 by 792. Both ways of writing the numbers
    // are accepted, with decimals or without.
    EXPECT_TRUE(box.startsWith("/MediaBox [0 0 612.000000 792.000000]") || box.startsWith("/MediaBox [0 0 612 792]"))
        << box.toStdString();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("code.pdf"));
    RecoveryCodePrinter printer;
    EXPECT_TRUE(printer.save(QStringLiteral("ABCD-EFGH"), QStringLiteral("ann@example.org"), QUrl::fromLocalFile(path), false));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));
    // Only a local file can be written, so a web address has to come back as a failure.
    EXPECT_FALSE(printer.save(QStringLiteral("ABCD"), QString(), QUrl(QStringLiteral("https://example.org/code.pdf")), false));
}

// Why pushes don't arrive, as the page says it: the reason as its own sentence, its full stop
// not doubled. The reason is the real one a service over TLS gives whose certificate is not the
// one the address pins.
TEST(AccountPushStatus, TheReasonIsASentenceOfItsOwn)
{
    ServiceProcess tls({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(tls.listening());
    QString address = tls.address();
    // The address ends in the certificate's pin, and changing its last four characters makes it
    // fit no longer. An ending of 0000 becomes 1111 and any other becomes 0000, so the pin is
    // different in every case while its length stays.
    address.replace(address.size() - 4, 4,
                    address.endsWith(QStringLiteral("0000")) ? QStringLiteral("1111") : QStringLiteral("0000"));
    PushRegistrar registrar(std::nullopt);
    registrar.service = [address] { return ServiceAddress::parse(address); };
    // Nothing needs to be kept, since this registration is meant to fail.
    registrar.save = [](const PushTarget &) {};
    testing_support::wait(registrar.registerToken(QStringLiteral("c0ffee")));
    ASSERT_EQ(registrar.standing(), PushRegistrar::Standing::failed);
    const QString pinned = AccountSettings::pushFailureText(registrar.failure());
    // The reason ends in "pins" and the next sentence begins with "Vantle", so the text between
    // them shows exactly one full stop and one space.
    EXPECT_TRUE(pinned.contains(QStringLiteral("pins. Vantle tries again"))) << pinned.toStdString();
    EXPECT_FALSE(pinned.contains(QStringLiteral(".."))) << pinned.toStdString();

    // The other case: a reason without a capital or a full stop gets both, so "the gateway
    // answered 503" becomes "The gateway answered 503." between the two fixed sentences.
    EXPECT_EQ(AccountSettings::pushFailureText(QStringLiteral("the gateway answered 503")),
              QStringLiteral("This computer doesn't receive pushes yet. The gateway answered 503. Vantle tries again when the "
                             "account service can be reached."));
}

} // namespace
