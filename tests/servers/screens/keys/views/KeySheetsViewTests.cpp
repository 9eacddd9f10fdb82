// The key sheets loaded offscreen and worked from the keyboard: exporting a key (passphrases,
// Return, then "Save…"), the install/remove sheet's rows, outcomes and "Remove Anyway", and the
// rename sheet's line per failed server.

#include "ViewTest.h"

#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/KeyLockout.h"
#include "core/vault/SecretStore.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "core/Clock.h"
#include "servers/screens/keys/ExportKeyForm.h"
#include "servers/screens/keys/KeyCopyForm.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

struct KeySheetsViewTest : ViewTest {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<SshKeyLibrary> library;
    ServerStore store{dir.filePath(QStringLiteral("servers.json"))};
    ManagedKey key;
    // The sheets' forms outlive the loaded view, as they do in the app.
    std::vector<std::unique_ptr<QObject>> forms;
    template <typename T>
    T &own(T *form)
    {
        forms.emplace_back(form);
        return *form;
    }

    void SetUp() override
    {
        ViewTest::SetUp();
        Defaults::setShared(&defaults);
        library = std::make_unique<SshKeyLibrary>(dir.filePath(QStringLiteral("ssh-keys.json")));
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("Work key"));
        key = library->importKey(made.privateOpenssh, QString(), QStringLiteral("Work key"));
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        forms.clear();
        library.reset();
        Defaults::setShared(nullptr);
    }
    Server saved(const QString &name, bool listsKey)
    {
        Server s;
        s.name = name;
        s.host = name.toLower() + QStringLiteral(".example");
        s.user = QStringLiteral("root");
        store.add(s);
        if (listsKey)
            library->noteKeyLogin(s.id, QStringLiteral("root"), {key.fingerprint});
        return s;
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(window(), key); }
};

TEST_F(KeySheetsViewTest, ExportFromTheKeyboardThenSave)
{
    KeyActions actions;
    actions.confirmOwner = [](QString) -> QCoro::Task<bool> { co_return true; };
    auto &form = own(new ExportKeyForm(key, actions));
    form.unlock();
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("ExportKeySheet"),
                   {{QStringLiteral("form"), QVariant::fromValue(&form)}}, QSize(520, 420)),
              nullptr);
    EXPECT_FALSE(visible(QStringLiteral("locked")));
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("passphraseField"))->hasActiveFocus(); }));
    EXPECT_FALSE(enabled(QStringLiteral("confirmButton")));

    type(QStringLiteral("secret"));
    press(Qt::Key_Return); // on to "Passphrase again"
    EXPECT_TRUE(item(QStringLiteral("againField"))->hasActiveFocus());
    type(QStringLiteral("secrex"));
    EXPECT_EQ(property(QStringLiteral("passphrases"), "footer").toString(), "The two passphrases don't match.");
    press(Qt::Key_Backspace);
    type(QStringLiteral("t"));
    EXPECT_TRUE(enabled(QStringLiteral("confirmButton")));
    press(Qt::Key_Return);

    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("readyToSave")); }));
    EXPECT_FALSE(visible(QStringLiteral("passphrases")));
    EXPECT_FALSE(visible(QStringLiteral("confirmButton")));
    EXPECT_EQ(text(QStringLiteral("cancelButton")), "Done");
    EXPECT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("save"))->hasActiveFocus(); }));
    EXPECT_EQ(importSshKey(form.fileText(), QStringLiteral("secret")).fingerprint, key.fingerprint);
}

TEST_F(KeySheetsViewTest, RemovalRowsShowEachOutcomeAndRemoveAnyway)
{
    const Server alpha = saved(QStringLiteral("Alpha"), true);
    const Server beta = saved(QStringLiteral("Beta"), true);
    saved(QStringLiteral("Gamma"), false);
    bool refuse = true;
    KeyActions actions;
    actions.removeKey = [&](QUuid server, QString, bool force) -> QCoro::Task<AuthorizedKeyChange> {
        if (server == beta.id && !force && refuse)
            throw KeyLockout(KeyLockout::Reason::lastKey, QStringLiteral("It's the login's last key."));
        library->noteKeyLogin(server, QStringLiteral("root"), {});
        co_return AuthorizedKeyChange{QStringLiteral("removed"), {}, {}};
    };
    auto &form = own(new KeyServersForm(library.get(), &store, actions, key, KeyServersForm::Mode::remove));
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("KeyServersSheet"),
                   {{QStringLiteral("form"), QVariant::fromValue(&form)}}, QSize(540, 480)),
              nullptr);
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("serverRow")).size(), 2);
    EXPECT_EQ(text(QStringLiteral("cancelButton")), "Cancel");
    EXPECT_TRUE(view_test::waitFor([&] {
        return view_test::findAll(root(), QStringLiteral("chosen")).first()->property("activeFocus").toBool();
    })) << "the first row has the keyboard";

    press(Qt::Key_Return); // the confirming button is the default
    ASSERT_TRUE(view_test::waitFor([&] { return form.results().size() == 2; }));
    EXPECT_TRUE(visible(QStringLiteral("removeAnyway")));
    EXPECT_EQ(text(QStringLiteral("cancelButton")), "Done");
    EXPECT_FALSE(enabled(QStringLiteral("confirmButton"))) << "a second run needs new ticks";

    click(QStringLiteral("removeAnyway"));
    ASSERT_TRUE(view_test::waitFor([&] { return form.results().value(beta.id).text == "Removed"; }));
    EXPECT_FALSE(visible(QStringLiteral("removeAnyway")));
    EXPECT_FALSE(form.results().value(alpha.id).text.isEmpty());
}

TEST_F(KeySheetsViewTest, RenameShowsOneLinePerFailedServer)
{
    saved(QStringLiteral("Alpha"), true);
    saved(QStringLiteral("Beta"), true);
    KeyActions actions;
    actions.addKey = [](QUuid, QString) -> QCoro::Task<AuthorizedKeyChange> {
        throw UserError(QStringLiteral("Connection refused."));
        co_return AuthorizedKeyChange{};
    };
    auto &form = own(new RenameKeyForm(library.get(), &store, actions, key));
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("RenameKeySheet"),
                   {{QStringLiteral("form"), QVariant::fromValue(&form)}}, QSize(520, 420)),
              nullptr);
    EXPECT_TRUE(visible(QStringLiteral("updateServers")));
    form.setName(QStringLiteral("Renamed"));
    form.rename();
    ASSERT_TRUE(view_test::waitFor([&] { return !form.working(); }));
    QStringList shown;
    for (QObject *line : view_test::findAll(root(), QStringLiteral("problem")))
        if (line->property("visible").toBool())
            shown << line->property("title").toString();
    shown.sort(); // the servers come in the key library's order, which is none in particular
    EXPECT_EQ(shown.join(" | ").toStdString(), "Alpha: Connection refused. | Beta: Connection refused.");
}

TEST_F(KeySheetsViewTest, CopyWaitsWithCancelThenOffersTryAgainFromTheKeyboard)
{
    ScopedManualClock clock;
    int requests = 0;
    KeyCopyAccount account;
    account.signedIn = [] { return true; };
    account.refreshDevicesSeen = [](bool) -> QCoro::Task<void> { co_return; };
    account.requestKey = [&](ManagedKey) -> QCoro::Task<QString> { co_return QString::number(++requests); };
    account.receivedKey = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    account.cancelRequest = [](QString) -> QCoro::Task<void> { co_return; };
    account.syncNow = []() -> QCoro::Task<void> { co_return; };
    auto &form = own(new KeyCopyForm(library.get(), nullptr, account, key));
    form.start();
    ASSERT_NE(load(QStringLiteral("Vantle.Keys"), QStringLiteral("KeyCopySheet"),
                   {{QStringLiteral("form"), QVariant::fromValue(&form)}}, QSize(500, 360)),
              nullptr);
    EXPECT_EQ(text(QStringLiteral("copyStatus")), "Waiting for your other device\u2026");
    EXPECT_EQ(text(QStringLiteral("cancelButton")), "Cancel");
    EXPECT_FALSE(visible(QStringLiteral("tryAgain")));

    clock.clock.advanceSeconds(KeyCopyForm::requestLasts);
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("tryAgain")); }));
    EXPECT_EQ(property(QStringLiteral("copyOutcome"), "title").toString(), "No device sent it in time.");
    EXPECT_EQ(text(QStringLiteral("cancelButton")), "Done");
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("tryAgain"))->hasActiveFocus(); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(view_test::waitFor([&] { return form.phase() == KeyCopyForm::Phase::waiting; }));
    EXPECT_EQ(requests, 2);
}

} // namespace
