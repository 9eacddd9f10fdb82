// Making an ordinary login for the agents on a server reached as root, over a real sshd on
// loopback. The machine's own account tools stand in for themselves in the login's PATH (a test
// never makes a real login): useradd, id, getent, install and chown over a passwd file of the
// test's own. The new login gets this device's key alone; a login that exists keeps its keys;
// a name that could be shell words is refused on both sides.

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestSupport.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "connection/ServerShellOperations.h"
#include "servers/ServerStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;
using testing_support::eventually;

// An unopenable file reads as empty bytes, the same as an empty file, so a missing file shows up
// in the tests as a failed comparison and not as an error of its own.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are built top to bottom and destroyed in reverse, so `folder` exists before `defaults`
// opens a file in it, and `secrets` outlives the scope that points to it.
class AgentLoginLive : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QTemporaryDir homes;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    testing_support::SshServer sshd;
    Server record;
    std::unique_ptr<AppModel> app;

    QString passwd() const { return homes.filePath(QStringLiteral("passwd")); }

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        QFile accounts(passwd());
        ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
        accounts.write("root:x:0:0::/root:/bin/sh\ndeploy:x:1000:1000::" + homes.filePath(QStringLiteral("deploy")).toUtf8()
                       + ":/bin/sh\n");
        accounts.close();
        QDir().mkpath(homes.filePath(QStringLiteral("deploy/.ssh")));
        QFile kept(homes.filePath(QStringLiteral("deploy/.ssh/authorized_keys")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("ssh-ed25519 AAAAkept deploy's own\n");
        kept.close();
        const QByteArray db = passwd().toUtf8();
        // The loop leaves the last argument in `name`, so options before it are ignored. For
        // `agents` it makes `homes`/agents and appends
        // `agents:x:1001:1001::<homes>/agents:/bin/sh`; if the folder can't be made it exits 1 and
        // adds no line.
        standIn("useradd",
                "#!/bin/sh\nfor a; do name=$a; done\nmkdir -p '" + homes.path().toUtf8()
                    + "'/\"$name\" || exit 1\n"
                      "printf '%s:x:1001:1001::%s:/bin/sh\\n' \"$name\" '"
                    + homes.path().toUtf8() + "'/\"$name\" >>'" + db + "'\n");
        // `id -u` answers 0, so the login looks like root although sshd runs as the user of the
        // test. `id -gn NAME` echoes the name as its group, and `id NAME` succeeds only when the
        // table has a line for it: deploy from the start, agents once useradd has run.
        standIn("id",
                "#!/bin/sh\ncase \"$1\" in -u) echo 0; exit 0 ;; -gn) echo \"$2\"; exit 0 ;; esac\n"
                "grep -q \"^$1:\" '"
                    + db + "'\n");
        standIn("getent", "#!/bin/sh\ngrep \"^$2:\" '" + db + "'\n");
        // Only the last argument counts, and it is made as a folder; mode and owner options have
        // no effect here.
        standIn("install", "#!/bin/sh\nfor a; do last=$a; done\nmkdir -p \"$last\"\n");
        standIn("chown", "#!/bin/sh\nexit 0\n");

        record.name = QStringLiteral("Loopback");
        record.host = sshd.host();
        record.port = sshd.port();
        record.user = testing_support::SshServer::currentUser();
        record.hostKey = sshd.hostKey();
        QDir().mkpath(AppPaths::appSupport());
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The saved list has to be on disk before the model is made, because the test then looks
        // the connection up by this record's id.
        file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
        file.close();
        app = VantleApp::makeModel();
        // The device key comes from the model, so it can be authorized only after makeModel, and
        // it must be in place before connectAll tries to log in.
        sshd.authorize(app->deviceKeyLine());
        app->connectAll();
        ServerConnection *c = app->existingConnection(record.id);
        ASSERT_TRUE(c);
        // An open ssh session is enough. The state may settle on something other than connected,
        // since making a login goes through the shell operations.
        ASSERT_TRUE(eventually([&] { return c->ssh() && !c->state().is(Kind::connecting); })) << c->state().text.toStdString();
    }
    void TearDown() override
    {
        // The model goes first, and its remaining events are drained while the test's defaults are
        // still the shared ones.
        app.reset();
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    void standIn(const char *name, const QByteArray &script)
    {
        QFile stand(sshd.binFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(stand.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stand.write(script);
        stand.close();
        stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The error the making of `name` fails with; empty when it succeeded.
    QString create(const QString &name, const QString &key)
    {
        // Only a UserError becomes a returned message; an exception of another type leaves the
        // helper and fails the test.
        try {
            testing_support::awaitGuarded(app->connection(record.id).shellOperations().createLogin(name, key));
        } catch (const UserError &error) {
            return error.message();
        }
        return {};
    }
};
} // namespace

TEST_F(AgentLoginLive, theNewLoginGetsThisDevicesKeyAloneAndAnExistingOneKeepsItsOwn)
{
    const QString key = app->deviceKeyLine().trimmed();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(create(QStringLiteral("agents"), key), QString());
    // The whole file is compared, so an extra key, an option or a missing final newline would fail
    // here.
    EXPECT_EQ(readBytes(homes.filePath(QStringLiteral("agents/.ssh/authorized_keys"))), key.toUtf8() + '\n');
    EXPECT_TRUE(readBytes(passwd()).contains("\nagents:"));

    // A login that exists is refused and its keys are left as they were.
    const QString refused = create(QStringLiteral("deploy"), key);
    EXPECT_TRUE(refused.contains(QLatin1String("a login named deploy is on the server already"))) << refused.toStdString();
    EXPECT_EQ(readBytes(homes.filePath(QStringLiteral("deploy/.ssh/authorized_keys"))),
              QByteArray("ssh-ed25519 AAAAkept deploy's own\n"));
}

TEST_F(AgentLoginLive, aNameOrKeyThatCouldBeMoreThanOneIsRefused)
{
    const QString key = app->deviceKeyLine().trimmed();
    const QByteArray before = readBytes(passwd());
    // The names cover an existing privileged login, a space, a shell separator, a leading dash
    // that a tool would read as an option, and the empty name. A successful creation returns an
    // empty string, which can't contain the expected text, so it fails the check too.
    for (const QString &name :
         {QStringLiteral("root"), QStringLiteral("a b"), QStringLiteral("x;touch /tmp/owned"), QStringLiteral("-o"), QString()})
        EXPECT_TRUE(create(name, key).contains(QLatin1String("can't be a login name"))) << name.toStdString();
    // The name is a good one in both calls, so the refusal has to come from the key: first a
    // second line, then options placed before the key type.
    EXPECT_FALSE(create(QStringLiteral("agents"), key + QStringLiteral("\nssh-ed25519 AAAAsecond")).isEmpty());
    EXPECT_FALSE(create(QStringLiteral("agents"), QStringLiteral("command=\"sh\" ssh-ed25519 AAAA")).isEmpty());
    EXPECT_EQ(readBytes(passwd()), before);
}
