// A chat model answering approvals on a daemon session with vantled over a local socket: the
// daemon checks the signature against the key this device registered.

#include "ChatTestSupport.h"
#include "VantledProcess.h"
#include "TestSupport.h"

#include "DaemonLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::VantledProcess;
using namespace chat_flow;

namespace {

ApprovalKey freshKey(const QString &deviceID)
{
    ApprovalKey key{deviceID, QString(), SecureEnclaveSigner::generate()};
    key.publicKey = QString::fromLatin1(key.signer->publicKeyX963().toBase64());
    return key;
}

TEST(ApprovalOnTheDaemon, ASignedAnswerChecksOutAndAnAnswerSignedByAnotherKeyIsRefused)
{
    VantledProcess daemon;
    auto relay = std::make_shared<EventRelay>();
    SessionLink link;
    link.session = await(openSession(daemon.socketPath(), relay));
    link.key = freshKey(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    call(link, "devices.register", {{"device_id", link.key->deviceID}, {"name", "Test"}, {"public_key", link.key->publicKey}});
    const auto created = call(link, "session.create", {{"agent", "claude"}, {"cwd", "/tmp"}});
    const auto info = SessionInfo::fromJson(created.value("session"));
    SessionModel model(info, &link, false);
    relay->model = &model;
    await(model.attach());

    // Asks for an approval; true once the chat shows it.
    const auto ask = [&](const QString &approvalId) {
        call(link, "test.request_approval",
             {{"session_id", info.id}, {"approval_id", approvalId}, {"action_hash", "sha256:abc"}, {"signature_required", true}});
        return QTest::qWaitFor([&]() { return !model.state.openApprovals().isEmpty(); }, 10000);
    };

    ASSERT_TRUE(ask(QStringLiteral("a1")));
    const auto first = model.state.openApprovals().constFirst();
    ASSERT_FALSE(first.request.options.isEmpty());
    await(model.respondToApproval(first, first.request.options.constFirst()));
    EXPECT_FALSE(model.problem());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return model.state.openApprovals().isEmpty(); }, 10000))
        << "the daemon resolved the approval";

    // The device's registered key is not the one that signs: the daemon refuses the answer.
    link.key = freshKey(link.key->deviceID);
    ASSERT_TRUE(ask(QStringLiteral("a2")));
    const auto second = model.state.openApprovals().constFirst();
    ASSERT_FALSE(second.request.options.isEmpty());
    await(model.respondToApproval(second, second.request.options.constFirst()));
    EXPECT_TRUE(model.problem());
    EXPECT_FALSE(model.state.openApprovals().isEmpty());

    // The first answer was resolved as this device's; the second never was.
    const auto page = HistoryReply::fromJson(
        call(link, "session.history", {{"session_id", info.id}, {"before_seq", 0}, {"limit", 100}}));
    QStringList resolved;
    for (const auto &stored : page.events)
        if (const auto *e = stored.event.as<SessionEvent::ApprovalResolved>())
            resolved.append(e->approvalId + QLatin1Char('/') + e->deviceId.value_or(QString()));
    EXPECT_EQ(resolved, QStringList{QStringLiteral("a1/11111111-2222-3333-4444-555555555555")});
    link.session->close();
}

} // namespace
