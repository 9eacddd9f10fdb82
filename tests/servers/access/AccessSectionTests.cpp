// The access section of a server's page, the sheet that adds a key and the login method picker,
// over the real app model whose logins reach scripted servers (FakeSshConnector): each login's
// session holds the server's authorized keys and refuses a removal that could lock it out, as the
// core layer does.

#include "tests/app/model/AppModelFixture.h"
#include "testing/FakeSsh.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/AuthorizedKeysFile.h"
#include "connection/ConnectionRules.h"
#include "servers/KeyAccessProblem.h"
#include "core/ssh/KeyLockout.h"
#include "servers/access/AccessTexts.h"
#include "servers/screens/access/AddKeyToServerModel.h"
#include "servers/screens/access/LogInWithPickerModel.h"
#include "servers/screens/access/ServerAccessModel.h"
#include "servers/screens/access/ServerKeyAccess.h"

#include <QSignalSpy>

namespace access_test {
namespace {

using app_model_test::AppModelTest;
using testing_support::wait;

class AccessSectionTest : public AppModelTest {
protected:
    FakeSshConnector ssh;
    ScopedSshConnector scopedSsh{ssh};
    // What the server's authorized keys hold when a login's session opens.
    QList<AuthorizedKey> fileLines;
    Server server;
    QString deviceLine;

    // The app model with its own key login, which reaches `ssh`.
    void startWithServer(bool withSystem = false)
    {
        app = std::make_unique<AppModel>(stores());
        deviceLine = app->sshKeys().deviceKey()->publicLine;
        server = app_model_test::makeServer(QStringLiteral("Web"));
        server.user = QStringLiteral("deploy");
        if (withSystem)
            server.system = ServerSystem{};
        app->store().add(server);
        FakeSshConnector::Server scripted;
        scripted.hostKey = server.hostKey;
        scripted.acceptedKeys = {deviceLine};
        scripted.prepare = [this](FakeSshSession &session) { session.authorized = fileLines; };
        ssh.addServer(server.host, server.port, scripted);
    }
    // What the server's authorized keys hold from now on: sessions open already (the connection
    // logs in when the server is stored) see it too.
    void setFile(const QList<AuthorizedKey> &lines)
    {
        fileLines = lines;
        for (const auto &open : ssh.sessions)
            open->authorized = lines;
    }
    // The session the server's connection logged in with.
    FakeSshSession &session()
    {
        for (auto it = ssh.sessions.rbegin(); it != ssh.sessions.rend(); ++it)
            if (app->connection(server.id).ssh() == *it)
                return **it;
        ADD_FAILURE() << "the connection has no session";
        static FakeSshSession none(QString(), 0, QString());
        return none;
    }
    static AuthorizedKey line(const QString &text) { return authorized_keys::readLine(text); }
    // One of the user's keys, its private half here when `held`.
    ManagedKey addKey(const QString &name, bool held)
    {
        const SshKey made = generateSshKey(QStringLiteral("ed25519"), name);
        if (held)
            return app->sshKeys().importKey(made.privateOpenssh, QString(), name);
        ManagedKey key;
        key.fingerprint = made.fingerprint;
        key.name = name;
        key.publicLine = made.publicLine;
        key.algorithm = made.algorithm;
        key.kind = ManagedKey::Kind::imported;
        app->sshKeys().add(key);
        return key;
    }
};

// On a page, the section appears before the page hands it its app and server: it reads the lines
// once it knows them, and again for another server.
TEST_F(AccessSectionTest, ShownBeforeItKnowsItsServerItReadsOnceItDoes)
{
    startWithServer();
    setFile({line(deviceLine)});
    ServerAccessModel section;
    section.start();
    EXPECT_FALSE(section.loading());
    section.setAppObject(app.get());
    section.setServerIdText(server.id.toString());
    ASSERT_TRUE(testing_support::eventually([&] { return section.hasEntries(); })) << section.problemText().toStdString();
    EXPECT_EQ(section.rows().size(), 1);

    section.setServerIdText(QUuid::createUuid().toString());
    EXPECT_FALSE(section.hasEntries());
    ASSERT_TRUE(testing_support::eventually([&] { return !section.loading(); }));
    EXPECT_FALSE(section.problemText().isEmpty()) << "a server that is not stored cannot be read";
}

TEST_F(AccessSectionTest, EachLineShowsWhoseKeyItIs)
{
    startWithServer();
    const ManagedKey laptop = addKey(QStringLiteral("Laptop"), false);
    const SshKey stranger = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("ci@build"));
    const SshKey restricted = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("backup"));
    setFile({line(deviceLine), line(sshPublicKeyWithName(laptop.publicLine, QStringLiteral("old-laptop"))),
             line(stranger.publicLine), line(QStringLiteral("command=\"rsync\",no-pty ") + restricted.publicLine),
             line(QStringLiteral("ssh-ed25519 not-a-key"))});
    ServerAccessModel section(*app, server.id);
    EXPECT_FALSE(section.hasEntries());
    wait(section.load());
    const QList<AuthorizedKeyRow> rows = section.rows();
    ASSERT_EQ(rows.size(), 5) << section.problemText().toStdString();
    const auto device = *app->sshKeys().deviceKey();

    // This device's key: its name, the badge, and "Use the Name" only when the comment differs.
    EXPECT_EQ(rows[0].title, device.name);
    EXPECT_TRUE(rows[0].isThisDevice);
    EXPECT_EQ(rows[0].details, app->sshKeys().holderSummary(device, {}) + " · " + shortFingerprint(device.fingerprint));
    EXPECT_FALSE(rows[0].useNameTitle) << "the line already carries the key's name";
    EXPECT_TRUE(rows[0].canRename);

    // One of the user's keys under an old comment: named as the user knows it, no comment shown.
    EXPECT_EQ(rows[1].title, QStringLiteral("Laptop"));
    EXPECT_FALSE(rows[1].isThisDevice);
    EXPECT_FALSE(rows[1].details.contains(QStringLiteral("old-laptop")));
    EXPECT_EQ(rows[1].useNameTitle, QStringLiteral("Use the Name “Laptop” Here"));

    // A key the user does not manage: its type word, short fingerprint and comment.
    EXPECT_EQ(rows[2].title, QStringLiteral("Unknown key"));
    EXPECT_EQ(rows[2].key, std::nullopt);
    EXPECT_EQ(rows[2].details, "ssh-ed25519 · " + shortFingerprint(stranger.fingerprint) + " · ci@build");
    EXPECT_FALSE(rows[2].useNameTitle);
    EXPECT_TRUE(rows[2].canRename);

    // A restricted line: its options, and no renaming of either kind.
    EXPECT_EQ(rows[3].restricted, QStringLiteral("Restricted: command=\"rsync\",no-pty"));
    EXPECT_FALSE(rows[3].canRename);
    EXPECT_FALSE(rows[3].useNameTitle);

    // A line that holds no readable key never gets the badge.
    EXPECT_EQ(rows[4].entry.fingerprint, std::nullopt);
    EXPECT_FALSE(rows[4].isThisDevice);
    EXPECT_EQ(rows[4].details, QStringLiteral("ssh-ed25519"));

    // The removal names the key by the user's name, the line's comment, else "This key".
    EXPECT_EQ(section.keyLabel(rows[1].entry), QStringLiteral("Laptop"));
    EXPECT_EQ(section.keyLabel(rows[2].entry), QStringLiteral("ci@build"));
    EXPECT_EQ(section.keyLabel(line(stranger.publicLine.section(QLatin1Char(' '), 0, 1))), QStringLiteral("This key"));
    section.beginRemove(2);
    EXPECT_EQ(section.removalTitle(), QStringLiteral("Remove this key from Web?"));
    EXPECT_EQ(section.removalMessage(),
              QStringLiteral("ci@build stops being able to log in as deploy. Vantle keeps a backup of the file."));

    // What the read found is what the key library records for this login.
    const auto access = app->sshKeys().access().value(server.id);
    EXPECT_TRUE(access.logins.value(QStringLiteral("deploy")).contains(laptop.fingerprint));
    EXPECT_TRUE(access.logins.value(QStringLiteral("deploy")).contains(stranger.fingerprint));
}

TEST_F(AccessSectionTest, TheFooterNamesTheFileForTheServersSystem)
{
    startWithServer();
    ServerAccessModel section(*app, server.id);
    EXPECT_EQ(section.footer(),
              "The keys in " + authorizedKeysPlace(QStringLiteral("deploy"), std::nullopt) + " on Web. Yours show by name.");
    auto record = *app->store().server(server.id);
    record.system = ServerSystem{};
    record.system->kind = QStringLiteral("linux");
    app->store().replace(record);
    EXPECT_EQ(section.footer(), QStringLiteral("The keys in deploy's ~/.ssh/authorized_keys on Web. Yours show by name."));
    record.system->kind = QStringLiteral("windows");
    app->store().replace(record);
    EXPECT_TRUE(section.footer().startsWith(QStringLiteral("The keys in %USERPROFILE%")));
}

TEST_F(AccessSectionTest, FailedReadsKeepTheLastGoodList)
{
    startWithServer();
    ServerAccessModel section(*app, server.id);
    // Nothing answers: no list, the problem names the server.
    ssh.server(server.host, server.port).failure = std::make_exception_ptr(
        CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, QStringLiteral("x")));
    wait(section.load());
    EXPECT_FALSE(section.hasEntries());
    EXPECT_FALSE(section.loading());
    EXPECT_EQ(section.problem(), QStringLiteral("Couldn't connect to Web."));

    // It answers now, with a file that holds no key.
    ssh.server(server.host, server.port).failure = nullptr;
    wait(section.load());
    ASSERT_TRUE(section.hasEntries());
    EXPECT_TRUE(section.rows().isEmpty());
    EXPECT_FALSE(section.problem());

    // A read failing after a good one leaves the rows on screen with the problem under them.
    session().authorized = {line(deviceLine)};
    wait(section.load());
    ASSERT_EQ(section.rows().size(), 1);
    session().failure = std::make_exception_ptr(CoreError::failed(QStringLiteral("SFTP went away")));
    wait(section.load());
    EXPECT_EQ(section.rows().size(), 1);
    EXPECT_EQ(section.problem(), QStringLiteral("SFTP went away"));
}

TEST_F(AccessSectionTest, ALockoutNeedsASecondConfirmationAndOnlyALockoutDoes)
{
    startWithServer();
    const ManagedKey laptop = addKey(QStringLiteral("Laptop"), false);
    setFile({line(deviceLine), line(laptop.publicLine)});
    ServerAccessModel section(*app, server.id);
    wait(section.load());
    ASSERT_EQ(section.rows().size(), 2);

    // The key this connection logged in with: refused with the core layer's own sentence.
    wait(section.remove(section.rows()[0].entry, false));
    ASSERT_TRUE(section.lockout());
    EXPECT_EQ(section.lockoutEntry()->line, deviceLine);
    EXPECT_FALSE(section.lockoutMessage().isEmpty());
    EXPECT_FALSE(section.problem()) << "a lockout is not a failure";

    // Closing the dialog asks nothing more; "Remove Anyway" goes through without the question.
    section.endLockout();
    EXPECT_FALSE(section.lockout());
    wait(section.remove(line(deviceLine), true));
    EXPECT_FALSE(section.lockout());
    EXPECT_FALSE(section.problem()) << section.problemText().toStdString();
}

TEST_F(AccessSectionTest, RenamingWritesTheNameAsTheLinesComment)
{
    startWithServer();
    const ManagedKey laptop = addKey(QStringLiteral("Laptop"), false);
    setFile({line(deviceLine), line(sshPublicKeyWithName(laptop.publicLine, QStringLiteral("old")))});
    ServerAccessModel section(*app, server.id);
    wait(section.load());

    section.beginRename(1);
    EXPECT_TRUE(section.renaming());
    EXPECT_EQ(section.newName(), QStringLiteral("Laptop")) << "the alert starts with the key's own name";
    EXPECT_EQ(section.renameTitle(), QStringLiteral("Rename on Web"));
    section.endRename();

    // A blank name puts "SSH key" on the server; the other lines stay.
    wait(section.rename(section.rows()[1].entry, QStringLiteral(" \n ")));
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows()[1].entry.comment, QStringLiteral("SSH key"));
    EXPECT_EQ(section.rows()[0].entry.line, deviceLine);
    EXPECT_EQ(section.rows()[1].useNameTitle, QStringLiteral("Use the Name “Laptop” Here"));

    // "Use the Name" puts the key's name there, and the item goes.
    wait(section.rename(section.rows()[1].entry, laptop.name));
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows()[1].entry.comment, QStringLiteral("Laptop"));
    EXPECT_FALSE(section.rows()[1].useNameTitle);
}

TEST_F(AccessSectionTest, TheAddSheetOffersKeysNotInTheFile)
{
    startWithServer();
    const ManagedKey laptop = addKey(QStringLiteral("Laptop"), true);
    const ManagedKey elsewhere = addKey(QStringLiteral("Away"), false);
    // Opened before anything was read: every key is offered.
    ServerAccessModel section(*app, server.id);
    section.setAdding(true);
    ASSERT_TRUE(section.addSheet());
    EXPECT_EQ(section.addSheet()->offeredKeys().size(), 3);
    section.setAdding(false);

    setFile({line(deviceLine)});
    wait(section.load());
    section.setAdding(true);
    AddKeyToServerModel *sheet = section.addSheet();
    EXPECT_EQ(sheet->title(), QStringLiteral("Add a Key to Web"));
    EXPECT_EQ(sheet->footer(),
              QStringLiteral("The key's line goes into deploy's ~/.ssh/authorized_keys. Vantle keeps a backup."));
    QStringList offered;
    for (const auto &key : sheet->offeredKeys())
        offered << key.name;
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Away"), QStringLiteral("Laptop")}));

    // A key held only on another device is installed all the same: its public line is enough.
    QSignalSpy done(sheet, &AddKeyToServerModel::done);
    wait(sheet->install(elsewhere));
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(section.adding()) << "the sheet closed";
    EXPECT_FALSE(sheet->working());
    ASSERT_TRUE(testing_support::eventually([&] { return section.rows().size() == 2; }));
    EXPECT_EQ(section.rows()[1].title, QStringLiteral("Away"));

    // A failing installation: the problem shows, the sheet stays, installing works again.
    section.setAdding(true);
    sheet = section.addSheet();
    session().failure = std::make_exception_ptr(CoreError::failed(QStringLiteral("Disk quota exceeded")));
    wait(sheet->install(laptop));
    EXPECT_EQ(sheet->problem(), QStringLiteral("Disk quota exceeded"));
    EXPECT_FALSE(sheet->working());
    EXPECT_TRUE(section.adding());
    session().failure = nullptr;
    sheet->cancel();
    EXPECT_FALSE(section.adding());

    // All keys there: none offered.
    wait(section.load());
    session().authorized << line(laptop.publicLine);
    wait(section.load());
    section.setAdding(true);
    EXPECT_TRUE(section.addSheet()->offeredKeys().isEmpty());
    EXPECT_EQ(section.addSheet()->emptyText(), QStringLiteral("All your keys are already on Web."));
}

TEST_F(AccessSectionTest, KeyOperationsConnectFirstAndNameTheServerWhenThatFails)
{
    startWithServer();
    ServerKeyAccess access(*app, server.id);
    EXPECT_FALSE(app->connection(server.id).ssh());
    const SshKey added = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("new"));
    const AuthorizedKeyChange change = wait(access.addKeyToServer(added.publicLine));
    EXPECT_EQ(change.status, QStringLiteral("added"));
    EXPECT_TRUE(app->connection(server.id).ssh()) << "the connection connected for it";
    EXPECT_TRUE(app->sshKeys().access().value(server.id).lists(added.fingerprint)) << "the file was read again";

    const SshKey other = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("other"));

    // No server: the connection's own error. A server nothing answers for: its name.
    ServerKeyAccess gone(*app, QUuid::createUuid());
    EXPECT_THROW(wait(gone.readAuthorizedKeys()), CoreError);
    app->connection(server.id).reset();
    ssh.server(server.host, server.port).failure = std::make_exception_ptr(
        CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, QStringLiteral("x")));
    try {
        wait(access.addKeyToServer(other.publicLine));
        ADD_FAILURE() << "added without a connection";
    } catch (const KeyAccessProblem &problem) {
        EXPECT_EQ(problem.message(), QStringLiteral("Couldn't connect to Web."));
    }
}

TEST_F(AccessSectionTest, ARelayThatIsTheServerItselfIsNoRelay)
{
    startWithServer();
    Server looped = server;
    looped.viaID = server.id;
    ServerKeyAccess access(*app, server.id);
    EXPECT_EQ(wait(access.relaySession(looped)), nullptr);
    // Two servers that are each other's relay: refused before anything connects.
    Server a = app_model_test::makeServer(QStringLiteral("A"));
    Server b = app_model_test::makeServer(QStringLiteral("B"));
    a.viaID = b.id;
    b.viaID = a.id;
    app->store().add(a);
    app->store().add(b);
    Server inner = server;
    inner.viaID = a.id;
    EXPECT_THROW(wait(access.relaySession(inner)), RelayLoop);
    EXPECT_TRUE(ssh.attempts.isEmpty());
}

TEST_F(AccessSectionTest, ThePickerOffersTheKeysHereAndTheSavedPassword)
{
    startWithServer();
    LogInWithPickerModel picker(*app, server.id);
    const auto titles = [&] {
        QStringList out;
        for (const auto &option : picker.options())
            out << option.title;
        return out;
    };
    EXPECT_EQ(titles(), QStringList{QStringLiteral("This device's key")});
    const ManagedKey laptop = addKey(QStringLiteral("Laptop"), true);
    addKey(QStringLiteral("Away"), false);
    // The server takes the laptop's key too: a login with the chosen key works, so the choice
    // stays (a key the server refuses gives way to the key that logged in).
    ssh.server(server.host, server.port).acceptedKeys << laptop.publicLine;
    QSignalSpy changes(&picker, &LogInWithPickerModel::optionsChanged);
    app->passwords().save(QStringLiteral("pw"), QStringLiteral("pw"), server.id);
    EXPECT_GE(changes.size(), 1);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("This device's key"), QStringLiteral("Laptop"), QStringLiteral("The saved password")}));
    EXPECT_EQ(picker.selectedIndex(), 0);

    // A chosen key is stored, and the connection logs in again at once.
    ASSERT_TRUE(wait([&]() -> QCoro::Task<bool> {
        co_await app->connection(server.id).connect(false);
        co_return true;
    }()));
    const int logins = ssh.attempts.size();
    picker.choose(1);
    EXPECT_EQ(app->sshKeys().loginMethods().value(server.id), LoginMethod::key(laptop.fingerprint));
    EXPECT_EQ(picker.selectedIndex(), 1);
    ASSERT_TRUE(testing_support::eventually([&] { return ssh.attempts.size() > logins; }));

    // This device's key when the last check lists it: the stored method goes.
    app->sshKeys().noteKeyLogin(server.id, QStringLiteral("deploy"), {app->sshKeys().deviceKey()->fingerprint});
    picker.choose(LoginMethod::deviceKey());
    EXPECT_FALSE(app->sshKeys().loginMethods().contains(server.id));
    EXPECT_EQ(picker.selection(), LoginMethod::deviceKey());
}

} // namespace
} // namespace access_test
