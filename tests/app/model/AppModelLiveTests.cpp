// The real app model end to end, over a real sshd on loopback with the test daemon behind it: made
// by the app entry's builder from a seeded servers.json, it keeps one connection per saved server,
// logs in with this device's key, registers the device (the daemon checks the key and, later, an
// answer signed with it), lists and opens a chat, and removing the server takes its link and
// state away.

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/VantleApp.h"
#include "chat/session/SessionModel.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = ServerConnection::State::Kind;
using testing_support::eventually;

class AppModelLiveTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    testing_support::SshServer sshd;
    testing_support::TestDaemonProcess daemon{QStringList{}, sshd.daemonSocketPath()};

    void SetUp() override
    {
        // Signed answers carry an expiry the daemon checks against its own clock.
        time.clock.setNow(Date::fromUnix(double(QDateTime::currentSecsSinceEpoch())));
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
    }
    void TearDown() override
    {
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    static QJsonObject call(ServerConnection &c, const QString &method, const QJsonObject &params)
    {
        const QString reply = testing_support::awaitGuarded(
            c.sendText(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(reply.toUtf8()).object();
    }
    static bool savedOnDisk(const QUuid &id)
    {
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const auto &record : QJsonDocument::fromJson(file.readAll()).array())
            if (record.toObject().value(QStringLiteral("id")).toString() == uuidText(id))
                return true;
        return false;
    }
};

TEST_F(AppModelLiveTest, FromTheSavedServersToAnOpenChatAndBackToNothing)
{
    Server record;
    record.name = QStringLiteral("Loopback");
    record.host = sshd.host();
    record.port = sshd.port();
    record.user = testing_support::SshServer::currentUser();
    record.hostKey = sshd.hostKey();
    QDir().mkpath(AppPaths::appSupport());
    {
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
    }

    std::unique_ptr<AppModel> app = VantleApp::makeModel();
    ASSERT_EQ(app->connections().size(), 1);
    QPointer<ServerConnection> c = app->existingConnection(record.id);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->state().is(Kind::idle));

    // The server knows this device's key; the first window's task connects every server.
    sshd.authorize(app->deviceKeyLine());
    app->connectAll();
    ASSERT_TRUE(eventually([&] { return c->state().is(Kind::connected); })) << c->state().text.toStdString();

    // The device registered with its approval key, which the daemon took as a P-256 key.
    ASSERT_TRUE(eventually([&] { return c->approvalKey().has_value(); }));
    const ApprovalKey key = *app->deviceKeys().cachedApprovalKey;
    const QJsonArray devices = call(*c, QStringLiteral("test.state"), {}).value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("device_id")).toString(), key.deviceID);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("public_key")).toString(), key.publicKey);
    EXPECT_FALSE(devices[0].toObject().contains(QStringLiteral("push"))); // this device has no push target

    // A chat made on the daemon is listed, and opening it attaches its model.
    const QJsonObject created = call(*c, QStringLiteral("session.create"),
                                     {{"agent", "claude"}, {"cwd", sshd.homeFolder()}, {"title", "Release notes"}});
    const QString chatID = created.value(QStringLiteral("session")).toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(chatID.isEmpty());
    ASSERT_TRUE(eventually([&] {
        return std::any_of(c->sessions().begin(), c->sessions().end(), [&](const SessionInfo &s) { return s.id == chatID; });
    }));
    app->openChat(SessionSelection{record.id, chatID});
    EXPECT_EQ(app->selection(), (SessionSelection{record.id, chatID}));
    QPointer<SessionModel> model = c->model(chatID);
    ASSERT_TRUE(model);
    ASSERT_TRUE(eventually([&] { return model->isAttached(); }));

    // An answer signed with the registered key checks out on the daemon.
    call(*c, QStringLiteral("test.request_approval"),
         {{"session_id", chatID}, {"approval_id", "a1"}, {"action_hash", "sha256:abc"}, {"signature_required", true}});
    ASSERT_TRUE(eventually([&] { return !model->state.openApprovals().isEmpty(); }));
    const ApprovalItem approval = model->state.openApprovals().constFirst();
    testing_support::awaitGuarded(model->respondToApproval(approval, approval.request.options.constFirst()));
    EXPECT_FALSE(model->problem().has_value());
    const QJsonArray answers = call(*c, QStringLiteral("test.approvals"), {}).value(QStringLiteral("answers")).toArray();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].toObject().value(QStringLiteral("verified")).toBool());

    // Removing the server takes its connection, its chat models and the window's selection of it.
    app->deleteServer(record.id);
    EXPECT_TRUE(app->connections().isEmpty());
    EXPECT_FALSE(app->selection().has_value());
    EXPECT_TRUE(app->store().servers().isEmpty());
    EXPECT_FALSE(savedOnDisk(record.id));
    testing_support::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(c);
    EXPECT_FALSE(model);
}

} // namespace
