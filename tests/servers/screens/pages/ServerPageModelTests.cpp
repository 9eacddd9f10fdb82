// A server's page, its saved password, notices and group, the Edit Connection and Rename sheets
// and the passwords settings page over the real app model, whose logins reach a scripted daemon.

#include "tests/app/model/AppModelFixture.h"

#include "app/model/NoticeDismissals.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"
#include "servers/screens/pages/EditConnectionModel.h"
#include "servers/screens/pages/PasswordsSettingsModel.h"
#include "servers/screens/pages/RenameServerModel.h"
#include "servers/screens/pages/SavedPasswordSection.h"
#include "servers/screens/pages/ServerLoginModel.h"
#include "servers/screens/pages/ServerInstalledModel.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/pages/ServerNoticesModel.h"
#include "forwards/ForwardLibrary.h"
#include "core/AppEnvironment.h"
#include "servers/screens/pages/ServerPageModel.h"
#include "testing/FakeSsh.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using app_model_test::AppModelTest;
using Kind = ServerConnection::State::Kind;

QString helloOn(const QString &os, const QString &sandbox = {})
{
    return QStringLiteral(
               R"({"protocol_version":1,"daemon":{"version":"0.6.0"},"host":{"hostname":"box","os":"%1",%2"arch":"x86_64","desktop_session":false}})")
        .arg(os, sandbox.isEmpty() ? QString() : QStringLiteral(R"("agent_sandbox":)") + sandbox + QLatin1Char(','));
}

class ServerPageTest : public AppModelTest {
protected:
    Server server;
    // What the owner check answers, and every reason it was asked with.
    bool ownerAccepts = true;
    QStringList ownerAsked;

    void begin()
    {
        start();
        server = add(QStringLiteral("Web"));
        app->passwords().authenticate = [this](QString reason) -> QCoro::Task<bool> {
            ownerAsked << reason;
            co_return ownerAccepts;
        };
    }
    template <typename Model>
    std::unique_ptr<Model> section()
    {
        auto model = std::make_unique<Model>();
        model->bind(app.get(), server.id);
        return model;
    }
    ServerConnection &link() { return app->connection(server.id); }
    Server stored() { return *app->store().server(server.id); }
    int serverSyncs() { return int(sync->with(QStringLiteral("server ")).size()); }
};

} // namespace

TEST_F(ServerPageTest, savedPasswordShowsOnlyToTheOwnerAndHidesAfterAMinute)
{
    begin();
    app->passwords().save(QStringLiteral("ssh-secret"), QStringLiteral("sudo-secret"), server.id);
    auto password = section<SavedPasswordSection>();
    ASSERT_TRUE(password->saved());
    EXPECT_EQ(password->passwordLabel(), QStringLiteral("Password"));
    EXPECT_EQ(password->passwordValue(), QString(8, QChar(0x2022)));
    link().setLogin(ServerConnection::Login::password());
    EXPECT_EQ(
        password->footer(),
        QStringLiteral(
            "Used to log in until this device's key is installed, and for setup. It's kept in the desktop keyring on this computer."));

    ownerAccepts = false;
    testing_support::wait(password->show());
    EXPECT_FALSE(password->revealed());
    EXPECT_EQ(ownerAsked, QStringList{QStringLiteral("Show the saved password for Web.")});

    ownerAccepts = true;
    testing_support::wait(password->show());
    ASSERT_TRUE(password->revealed());
    EXPECT_EQ(password->passwordLabel(), QStringLiteral("SSH password"));
    EXPECT_EQ(password->passwordValue(), QStringLiteral("ssh-secret"));
    EXPECT_TRUE(password->sudoShown());
    EXPECT_EQ(password->sudoValue(), QStringLiteral("sudo-secret"));

    // Hiding asks nothing; showing again asks again.
    testing_support::wait(password->show());
    EXPECT_FALSE(password->revealed());
    EXPECT_EQ(ownerAsked.size(), 2);
    testing_support::wait(password->show());
    EXPECT_EQ(ownerAsked.size(), 3);
    advance(59);
    EXPECT_TRUE(password->revealed());
    advance(1.5);
    EXPECT_FALSE(password->revealed());
    EXPECT_EQ(password->passwordValue(), QString(8, QChar(0x2022)));
}

TEST_F(ServerPageTest, copyingAsksEveryTimeAndTakesTheSudoPasswordWithoutAnSshOne)
{
    begin();
    app->passwords().save(QString(), QStringLiteral("sudo-only"), server.id);
    auto password = section<SavedPasswordSection>();
    QSignalSpy copies(password.get(), &SavedPasswordSection::copyRequested);

    testing_support::wait(password->show());
    EXPECT_EQ(password->passwordValue(), QStringLiteral("Not saved"));
    EXPECT_EQ(password->sudoValue(), QStringLiteral("sudo-only"));
    testing_support::wait(password->copyNow());
    EXPECT_EQ(ownerAsked.size(), 2);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.at(0).at(0).toString(), QStringLiteral("sudo-only"));
    EXPECT_TRUE(password->copied());
    advance(2.1);
    EXPECT_FALSE(password->copied());

    ownerAccepts = false;
    testing_support::wait(password->copyNow());
    EXPECT_EQ(copies.size(), 1);
    EXPECT_FALSE(password->copied());
}

TEST_F(ServerPageTest, anUnreadableOrForgottenPasswordIsSaidAndForgettingEndsTheSection)
{
    begin();
    app->passwords().save(QStringLiteral("pw"), QStringLiteral("pw"), server.id);
    auto password = section<SavedPasswordSection>();
    testing_support::wait(password->show());
    EXPECT_FALSE(password->sudoShown());
    EXPECT_EQ(password->passwordLabel(), QStringLiteral("Password"));

    link().setLogin(ServerConnection::Login::key(QStringLiteral("SHA256:k")));
    EXPECT_EQ(password->footer(),
              QStringLiteral(
                  "Password saved. Turn off password login on this server when you're ready: this device logs in with its key."));

    secrets.setUnavailable(true);
    testing_support::wait(password->show()); // hides
    testing_support::wait(password->show());
    EXPECT_FALSE(password->revealed());
    EXPECT_TRUE(password->revealProblem().startsWith(QStringLiteral("Vantle couldn't read the saved password")))
        << password->revealProblem().toStdString();

    secrets.setUnavailable(false);
    password->forget();
    EXPECT_FALSE(password->saved());
    EXPECT_TRUE(password->footer().isEmpty());
    EXPECT_EQ(password->forgetTitle(), QStringLiteral("Forget the saved password for Web?"));
}

TEST_F(ServerPageTest, groupPickerMovesOnlyOnAChange)
{
    start();
    add(QStringLiteral("Db"), QStringLiteral("beta"));
    server = add(QStringLiteral("Web"), QStringLiteral("Alpha"));
    auto page = section<ServerPageModel>();
    EXPECT_EQ(page->groups(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));

    const int before = serverSyncs();
    page->moveToGroup(QStringLiteral("Alpha"));
    page->moveToGroup(page->newGroupTag());
    EXPECT_EQ(serverSyncs(), before);
    EXPECT_EQ(stored().group, QStringLiteral("Alpha"));

    page->moveToNewGroup(QStringLiteral("  Lab  "));
    EXPECT_EQ(stored().group, QStringLiteral("Lab"));
    EXPECT_EQ(serverSyncs(), before + 1);
    // The last server out of a group takes the group out of the picker.
    EXPECT_EQ(page->groups(), (QStringList{QStringLiteral("beta"), QStringLiteral("Lab")}));
    page->moveToGroup(QString());
    EXPECT_EQ(stored().group, QString());
}

TEST_F(ServerPageTest, toolbarAndLoginStatusFollowTheConnection)
{
    begin();
    auto page = section<ServerPageModel>();
    EXPECT_TRUE(page->setUpShown());
    EXPECT_FALSE(page->linked());
    EXPECT_FALSE(page->connected());
    EXPECT_EQ(page->newChatHelp(), QStringLiteral("Start a chat on Web (Ctrl+N)"));
    EXPECT_EQ(page->reachThrough(), QStringLiteral("Directly"));
    EXPECT_EQ(page->loginStatus(), QStringLiteral("notConnected"));

    link().setNeedsLogin(true);
    link().setLocalNetworkBlocked(true);
    EXPECT_EQ(page->loginStatus(), QStringLiteral("localNetwork"));
    link().setLocalNetworkBlocked(false);
    EXPECT_EQ(page->loginStatus(), QStringLiteral("refused"));
    EXPECT_EQ(page->loginStatusText(), QStringLiteral("Web didn't accept any of this computer's keys."));
    link().setNeedsLogin(false);

    connected(server);
    EXPECT_TRUE(page->linked());
    EXPECT_TRUE(page->connected());
    EXPECT_EQ(page->loginStatus(), QStringLiteral("key"));
    const auto key = app->sshKeys().key(link().login()->fingerprint);
    ASSERT_TRUE(key);
    EXPECT_EQ(page->loginStatusText(), QStringLiteral("Logs in with ") + key->name);
    link().setLogin(ServerConnection::Login::key(QStringLiteral("SHA256:not-in-the-list")));
    EXPECT_EQ(page->loginStatusText(), QStringLiteral("Logs in with this device's key"));
    // A login hides the no-login rows whatever the flags say.
    link().setNeedsLogin(true);
    EXPECT_EQ(page->loginStatus(), QStringLiteral("key"));

    page->rename(QStringLiteral("   "));
    EXPECT_EQ(stored().name, QStringLiteral("Web"));
    page->rename(QStringLiteral(" Web 2 "));
    EXPECT_EQ(stored().name, QStringLiteral("Web 2"));
}

TEST_F(ServerPageTest, asksForTheCustomProviderOncePerConnectedEntry)
{
    begin();
    auto page = section<ServerPageModel>();
    connected(server);
    settle();
    EXPECT_EQ(sent(QStringLiteral("provider.get")).size(), 1);
    page->tick();
    settle();
    EXPECT_EQ(sent(QStringLiteral("provider.get")).size(), 1);
    link().reset();
    connected(server);
    settle();
    EXPECT_EQ(sent(QStringLiteral("provider.get")).size(), 2);
}

TEST_F(ServerPageTest, noticesFollowTheSandboxAndLingering)
{
    struct Row {
        const char *name;
        QString os;
        QString sandbox;
        bool lingerOff;
        bool shown, sandboxShown, warns, setUp;
        QString detail;
    };
    const QList<Row> rows = {
        {"sandboxed, lingering",
         QStringLiteral("linux"),
         QStringLiteral(R"({"enabled":true})"),
         false,
         false,
         false,
         true,
         false,
         {}},
        {"no sandbox record", QStringLiteral("linux"), {}, false, false, false, true, false, {}},
        {"unsandboxed Mac", QStringLiteral("macos"), QStringLiteral(R"({"enabled":false})"), false, true, true, false, false,
         QStringLiteral("The Vantle Daemon didn't say why.")},
        {"unsandboxed Linux", QStringLiteral("linux"), QStringLiteral(R"({"enabled":false,"reason":"no bwrap"})"), false, true,
         true, true, true, QStringLiteral("no bwrap")},
        {"lingering off", QStringLiteral("linux"), {}, true, true, false, true, true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        daemon->helloText = helloOn(row.os, row.sandbox);
        begin();
        auto notices = section<ServerNoticesModel>();
        connected(server);
        link().setLingerOff(row.lingerOff);
        EXPECT_EQ(notices->shown(), row.shown);
        EXPECT_EQ(notices->sandboxShown(), row.sandboxShown);
        EXPECT_EQ(notices->setUpShown(), row.setUp);
        if (row.sandboxShown) {
            EXPECT_EQ(notices->sandboxWarns(), row.warns);
            EXPECT_EQ(notices->sandboxDetail(), row.detail);
        }
        if (row.lingerOff) {
            EXPECT_EQ(notices->lingerTitle(), QStringLiteral("Agents stop when you log out of Web"));
        }
        link().setLingerOff(false);
        notices.reset();
        app.reset();
    }
}

TEST_F(ServerPageTest, aDismissedNoticeCanBeShownInTheListAgain)
{
    daemon->helloText = helloOn(QStringLiteral("linux"), QStringLiteral(R"({"enabled":false,"reason":"no bwrap"})"));
    begin();
    auto notices = section<ServerNoticesModel>();
    connected(server);
    EXPECT_FALSE(notices->sandboxDismissed());
    app->notices().dismiss(NoticeDismissals::Kind::sandbox, server.id, QStringLiteral("no bwrap"));
    EXPECT_TRUE(notices->sandboxDismissed());
    notices->showSandboxAgain();
    EXPECT_FALSE(notices->sandboxDismissed());
    // Dismissed for another reason: not this notice.
    app->notices().dismiss(NoticeDismissals::Kind::sandbox, server.id, QStringLiteral("older reason"));
    EXPECT_FALSE(notices->sandboxDismissed());
}

TEST_F(ServerPageTest, aServerThatReachesTheAccountServiceOnlyThroughThisAppSaysSo)
{
    begin();
    const Server other = add(QStringLiteral("Builder"));
    auto notices = section<ServerNoticesModel>();
    QSignalSpy changes(notices.get(), &ServerNoticesModel::changed);
    EXPECT_FALSE(notices->serviceShown()) << "no service named";

    // The service Set Up installed on Builder, through Builder's forward: Web can't reach it.
    SavedForward forward = SavedForward::newFor(other.id);
    forward.listenHost = QStringLiteral("127.0.0.1");
    forward.listenPort = 18443;
    forward.targetHost = QStringLiteral("127.0.0.1");
    forward.targetPort = 8443;
    app->forwards().put(forward);
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://127.0.0.1:18443#sha256:") + QString(64, QLatin1Char('b')));
    EXPECT_GT(changes.count(), 0);
    EXPECT_TRUE(notices->serviceShown());
    EXPECT_TRUE(notices->shown());
    EXPECT_EQ(notices->serviceTitle(),
              QStringLiteral("Pushes and relayed messages from Web need the account service to be reachable from it"));
    EXPECT_TRUE(notices->serviceDetail().contains(QStringLiteral("Settings → Account")));
    EXPECT_FALSE(notices->setUpShown());
    // Builder's own page has no such notice.
    auto builders = std::make_unique<ServerNoticesModel>();
    builders->bind(app.get(), other.id);
    EXPECT_FALSE(builders->serviceShown());

    // An address every server reaches ends it.
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://vantle.example.org:8443"));
    EXPECT_FALSE(notices->serviceShown());
}

TEST_F(ServerPageTest, editingTheAddressShowsTheNewIdentityAndPinsItOnlyWhenConfirmed)
{
    begin();
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    FakeSshConnector::Server other;
    other.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAINEW");
    connector.addServer(QStringLiteral("new.example.com"), 2222, other);

    auto edit = section<EditConnectionModel>();
    EXPECT_EQ(edit->confirmTitle(), QStringLiteral("Save"));
    edit->setHost(QStringLiteral(" new.example.com "));
    edit->setPort(QStringLiteral("2222"));
    EXPECT_EQ(edit->confirmTitle(), QStringLiteral("Continue"));
    testing_support::wait(edit->confirmNow());
    ASSERT_TRUE(edit->identityShown()) << edit->problem().toStdString();
    EXPECT_EQ(edit->confirmTitle(), QStringLiteral("It Matches"));
    EXPECT_EQ(edit->identityAddress(), QStringLiteral("ann@new.example.com:2222"));
    EXPECT_EQ(edit->checkCommand(), QStringLiteral("ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub"));
    // Nothing is saved or pinned before the person confirms.
    EXPECT_EQ(stored().host, server.host);

    QSignalSpy done(edit.get(), &EditConnectionModel::done);
    testing_support::wait(edit->confirmNow());
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(stored().host, QStringLiteral("new.example.com"));
    EXPECT_EQ(stored().port, 2222);
    EXPECT_EQ(stored().hostKey, other.hostKey);
    EXPECT_EQ(stored().hostKeyFingerprint, edit->identityFingerprint());
}

TEST_F(ServerPageTest, aFailedIdentityCheckShowsItsSentenceAndKeepsTheFields)
{
    begin();
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    FakeSshConnector::Server gone;
    gone.failure = std::make_exception_ptr(CoreError::failed(QStringLiteral("No route to the host.")));
    connector.addServer(QStringLiteral("gone.example.com"), 22, gone);

    auto edit = section<EditConnectionModel>();
    edit->setHost(QStringLiteral("gone.example.com"));
    testing_support::wait(edit->confirmNow());
    EXPECT_FALSE(edit->identityShown());
    EXPECT_FALSE(edit->problem().isEmpty());
    EXPECT_FALSE(edit->working());
    EXPECT_EQ(edit->host(), QStringLiteral("gone.example.com"));
    EXPECT_EQ(stored().host, server.host);

    // Only the user changes: saved at once, no identity check.
    auto again = section<EditConnectionModel>();
    again->setUser(QStringLiteral("deploy"));
    EXPECT_EQ(again->confirmTitle(), QStringLiteral("Save"));
    testing_support::wait(again->confirmNow());
    EXPECT_EQ(stored().user, QStringLiteral("deploy"));
    EXPECT_EQ(stored().hostKey, server.hostKey);
}

TEST_F(ServerPageTest, renamingKeepsTheOldNameForABlankOne)
{
    begin();
    auto rename = section<RenameServerModel>();
    EXPECT_EQ(rename->name(), QStringLiteral("Web"));
    rename->setName(QStringLiteral(" \t"));
    EXPECT_FALSE(rename->canRename());
    rename->rename();
    EXPECT_EQ(stored().name, QStringLiteral("Web"));
    rename->setName(QStringLiteral("Edge"));
    rename->rename();
    EXPECT_EQ(stored().name, QStringLiteral("Edge"));
}

TEST_F(ServerPageTest, passwordsPageListsSortsAndAsksBeforeForgettingAll)
{
    start();
    PasswordsSettingsModel page;
    page.setApp(app.get());
    EXPECT_FALSE(page.setEnabled(false));
    EXPECT_FALSE(page.enabled());
    EXPECT_FALSE(page.setEnabled(true));
    EXPECT_TRUE(page.enabled());

    QList<Server> servers;
    for (const char *name : {"b", "A", "a10", "a9"})
        servers << add(QString::fromLatin1(name));
    for (const Server &s : servers)
        app->passwords().save(QStringLiteral("pw"), QStringLiteral("pw"), s.id);
    // A password whose server is gone is neither listed nor counted.
    app->passwords().save(QStringLiteral("pw"), QStringLiteral("pw"), QUuid::createUuid());
    QStringList names;
    for (const Server &s : page.savedServers())
        names << s.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("a9"), QStringLiteral("a10"), QStringLiteral("b")}));
    EXPECT_EQ(page.turnOffTitle(), QStringLiteral("Forget all 4 saved passwords?"));

    page.forget(servers[0].id.toString(QUuid::WithoutBraces));
    page.forget(servers[1].id.toString(QUuid::WithoutBraces));
    page.forget(servers[2].id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(page.turnOffTitle(), QStringLiteral("Forget the saved password?"));
    // Turning off with a listed password waits for the dialog.
    EXPECT_TRUE(page.setEnabled(false));
    EXPECT_TRUE(page.enabled());
    page.turnOff();
    EXPECT_FALSE(page.enabled());
    EXPECT_TRUE(app->passwords().saved().isEmpty());

    page.setAfterLogin(2);
    EXPECT_EQ(defaults.value(QStringLiteral("keys.afterPasswordLogin")).toString(), QStringLiteral("never"));
    EXPECT_EQ(page.afterLogin(), 2);
}

TEST_F(ServerPageTest, logInSheetLogsInOnceWithThePasswordAndWordsARefusal)
{
    begin();
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    FakeSshConnector::Server box;
    box.hostKey = server.hostKey;
    box.password = QStringLiteral("right");
    box.methods = {QStringLiteral("password")};
    connector.addServer(server.host, server.port, box);
    app->sshKeys().saveAfterPasswordLogin(AfterPasswordLogin::never);

    auto login = section<ServerLoginModel>();
    testing_support::wait(login->checkNow());
    EXPECT_EQ(login->checkState(), QStringLiteral("done"));
    EXPECT_TRUE(login->passwordShown());
    EXPECT_TRUE(login->usable().isEmpty());
    EXPECT_FALSE(login->usingSaved());
    EXPECT_EQ(login->passwordPrompt(), QStringLiteral("Password for ann"));

    testing_support::wait(login->logInWithPasswordNow(QStringLiteral("wrong")));
    EXPECT_EQ(login->problem(), QStringLiteral("Web didn't accept that password."));
    EXPECT_FALSE(app->passwords().saved().contains(server.id));

    // Right, saved as asked; "never" skips the key offer.
    testing_support::wait(login->logInWithPasswordNow(QStringLiteral("right")));
    settle();
    EXPECT_TRUE(login->problem().isEmpty());
    EXPECT_TRUE(app->passwords().saved().contains(server.id));
    EXPECT_FALSE(login->offering());
    EXPECT_EQ(login->done(), QStringLiteral("No key installed. This device logs in to Web with the saved password."));

    // A later sheet uses the saved password; refused, it says so.
    box.password = QStringLiteral("changed");
    connector.addServer(server.host, server.port, box);
    auto again = section<ServerLoginModel>();
    EXPECT_TRUE(again->usingSaved());
    testing_support::wait(again->logInWithPasswordNow(QString()));
    EXPECT_EQ(again->problem(), QStringLiteral("Web didn't accept the saved password. If it changed, type the current one."));
    again->useDifferentPassword();
    EXPECT_FALSE(again->usingSaved());
}

TEST_F(ServerPageTest, logInSheetOffersAKeyAfterAPasswordLoginWhenAsked)
{
    begin();
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    FakeSshConnector::Server box;
    box.hostKey = server.hostKey;
    box.password = QStringLiteral("right");
    connector.addServer(server.host, server.port, box);

    auto login = section<ServerLoginModel>();
    login->setSave(false);
    testing_support::wait(login->logInWithPasswordNow(QStringLiteral("right")));
    ASSERT_TRUE(login->offering()) << login->problem().toStdString();
    EXPECT_FALSE(app->passwords().saved().contains(server.id));
    EXPECT_EQ(login->loggedInWith(), QStringLiteral("the password"));
    EXPECT_TRUE(login->offerFooter().endsWith(QStringLiteral("Skip to keep logging in with the password.")));
    testing_support::wait(login->skipNow());
    EXPECT_FALSE(login->offering());
    EXPECT_EQ(login->done(),
              QStringLiteral("No key installed, and no password saved: this device will ask for the password again."));
}

TEST_F(ServerPageTest, logInSheetBringsAKeyHeldElsewhereHereOnlyAsACheckedImport)
{
    begin();
    FakeSshConnector connector;
    ScopedSshConnector scoped(connector);
    const SshKey laptop = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("laptop"));
    ManagedKey record;
    record.fingerprint = laptop.fingerprint;
    record.name = QStringLiteral("Laptop");
    record.publicLine = laptop.publicLine;
    record.algorithm = laptop.algorithm;
    record.privateOn = {QStringLiteral("laptop-id"), QStringLiteral("desk-id")};
    app->sshKeys().add(record);
    sync->setDevices({{QStringLiteral("laptop-id"), QStringLiteral("Ann's laptop"), QStringLiteral("linux")},
                      {QStringLiteral("desk-id"), QStringLiteral("desk"), QStringLiteral("linux")},
                      {QStringLiteral("phone-id"), QStringLiteral("Phone"), QStringLiteral("ios")}},
                     std::nullopt);
    FakeSshConnector::Server box;
    box.hostKey = server.hostKey;
    box.methods = {QStringLiteral("publickey")};
    box.acceptedKeys = {laptop.publicLine};
    connector.addServer(server.host, server.port, box);

    auto login = section<ServerLoginModel>();
    auto other = section<ServerLoginModel>();
    testing_support::wait(login->checkNow());
    testing_support::wait(other->checkNow());
    ASSERT_EQ(login->elsewhere().size(), 1);
    EXPECT_TRUE(login->usable().isEmpty());

    // Only a key of the check's "elsewhere" list opens the copy sheet; it names who holds it.
    login->copyKey(QStringLiteral("SHA256:unknown"));
    EXPECT_TRUE(login->copying().isEmpty());
    login->copyKey(laptop.fingerprint);
    EXPECT_EQ(login->copying(), laptop.fingerprint);
    EXPECT_EQ(login->copyingName(), QStringLiteral("Laptop"));
    EXPECT_EQ(login->copyingHolders(), QStringLiteral("Ann's laptop, desk"));
    other->copyKey(laptop.fingerprint);

    // Whatever is pasted or chosen is read as a key first: nothing that fails is stored.
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("id_laptop"));
    QFile written(keyFile);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(laptop.privateOpenssh.toUtf8());
    written.close();
    const QString bigFile = dir.filePath(QStringLiteral("big"));
    QFile big(bigFile);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(SshKeyLibrary::importedKeyTextLimit + 1, 'A'));
    big.close();
    const QString publicOnly = laptop.publicLine;
    const struct {
        const char *what;
        std::function<QString()> import;
        QString failure; // empty: any sentence
    } refused[] = {
        {"blank", [&] { return login->importKey(QStringLiteral(" \n "), {}, {}); },
         QStringLiteral("Paste the private key, or choose its file.")},
        {"public line", [&] { return login->importKey(publicOnly, {}, {}); }, {}},
        {"oversized paste",
         [&] { return login->importKey(QString(SshKeyLibrary::importedKeyTextLimit + 1, QLatin1Char('A')), {}, {}); },
         QStringLiteral("This isn't a private key this app can read.")},
        {"missing file", [&] { return login->importKeyFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none"))), {}, {}); },
         QStringLiteral("Vantle couldn't read that file.")},
        {"oversized file", [&] { return login->importKeyFile(QUrl::fromLocalFile(bigFile), {}, {}); },
         QStringLiteral("This isn't a private key this app can read.")},
    };
    login->setImporting(true);
    EXPECT_TRUE(login->copying().isEmpty()); // the import sheet takes the copy sheet's place
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const QString failure = c.import();
        EXPECT_FALSE(failure.isEmpty());
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failure, c.failure);
        }
        EXPECT_TRUE(login->importing());
        EXPECT_FALSE(app->sshKeys().held().contains(laptop.fingerprint));
    }

    // The key file imports; both sheets check again and now log in with it here.
    EXPECT_TRUE(login->importKeyFile(QUrl::fromLocalFile(keyFile), {}, {}).isEmpty());
    EXPECT_FALSE(login->importing());
    EXPECT_TRUE(app->sshKeys().held().contains(laptop.fingerprint));
    EXPECT_TRUE(other->copying().isEmpty()); // the copy sheet closes once the key is here
    settle();
    for (auto *sheet : {login.get(), other.get()}) {
        EXPECT_EQ(sheet->checkState(), QStringLiteral("done"));
        ASSERT_EQ(sheet->usable().size(), 1);
        EXPECT_EQ(sheet->usable().first().toMap().value(QStringLiteral("fingerprint")).toString(), laptop.fingerprint);
        EXPECT_TRUE(sheet->elsewhere().isEmpty());
    }
}

TEST_F(ServerPageTest, installedAgentsOfferRemovalOnlyFromDaemonsThatCanRemove)
{
    answers.insert(QStringLiteral("agents.available"), [](const QString &) {
        return QStringLiteral(
            R"({"agents":[{"id":"claude","name":"Claude","version":"1.2","update":"tested","installed":true,"ready":true},)"
            R"({"id":"codex","name":"Codex","installed":false,"ready":false}]})");
    });
    for (const char *version : {"0.5.16", "0.5.17"}) {
        SCOPED_TRACE(version);
        daemon->helloText =
            QStringLiteral(
                R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box","os":"linux","arch":"x86_64","desktop_session":false}})")
                .arg(QString::fromLatin1(version));
        begin();
        auto installed = section<ServerInstalledModel>();
        connected(server);
        settle();
        const QVariantList agents = installed->agents();
        ASSERT_EQ(agents.size(), 1);
        const QVariantMap claude = agents.first().toMap();
        EXPECT_EQ(claude.value(QStringLiteral("name")).toString(), QStringLiteral("Claude"));
        EXPECT_TRUE(claude.value(QStringLiteral("canUpdate")).toBool());
        EXPECT_EQ(claude.value(QStringLiteral("canRemove")).toBool(), QLatin1String(version) == QLatin1String("0.5.17"));
        EXPECT_EQ(installed->confirmTitle(QStringLiteral("agent"), QStringLiteral("claude")),
                  QStringLiteral("Remove Claude from Web?"));
        EXPECT_EQ(installed->confirmMessage(QStringLiteral("agent"), QStringLiteral("claude")),
                  QStringLiteral("Its chats stay; using them again installs it again."));
        installed.reset();
        app.reset();
    }
}

TEST(ServerInstalledItems, AnAgentTheDaemonListsIsOneRowNotAlsoAPlanItem)
{
    SetupPlan plan;
    plan.steps = {
        SetupStep{QStringLiteral("claude"), QStringLiteral("Remove Claude"), {}, false, QStringLiteral("npm uninstall")},
        SetupStep{QStringLiteral("codex"), QStringLiteral("Remove Codex"), {}, false, QStringLiteral("npm uninstall")},
        SetupStep{QStringLiteral("daemon"), QStringLiteral("Remove the Vantle Daemon"), {}, false, QStringLiteral("rm")}};
    AgentInfo claude;
    claude.id = QStringLiteral("claude");
    claude.installed = true;
    AgentInfo codex;
    codex.id = QStringLiteral("codex");
    codex.installed = false; // the daemon does not find it: its plan item is the only row
    QStringList ids;
    for (const SetupStep &item : ServerInstalledModel::shownItems(plan, {claude, codex}))
        ids << item.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("codex"), QStringLiteral("daemon")}));
}
