// A chat model answering approvals on a real daemon session with the test daemon over a local
// socket: the daemon checks the signature against the key this device registered.

#include "ChatTestSupport.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "DaemonLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TestDaemonProcess;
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
    TestDaemonProcess daemon;
    auto relay = std::make_shared<EventRelay>();
    SessionLink link;
    link.session = await(openSession(daemon.socketPath(), relay));
    link.key = freshKey(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    call(link, "devices.register",
         {{"device_id", link.key->deviceID}, {"name", "Test"}, {"public_key", link.key->publicKey}});
    const auto created = call(link, "session.create", {{"agent", "claude"}, {"cwd", "/tmp"}});
    const auto info = SessionInfo::fromJson(created.value("session"));
    SessionModel model(info, &link, false);
    relay->model = &model;

    // Asks for an approval; true once the chat shows it.
    const auto ask = [&](const QString &approvalId) {
        call(link, "test.request_approval",
             {{"session_id", info.id}, {"approval_id", approvalId}, {"action_hash", "sha256:abc"},
              {"signature_required", true}});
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

    const auto answers = call(link, "test.approvals", {}).value("answers").toArray();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers.at(0).toObject().value("verified").toBool());
    EXPECT_TRUE(answers.at(1).toObject().value("signed").toBool());
    EXPECT_FALSE(answers.at(1).toObject().value("verified").toBool());
    link.session->close();
}

} // namespace
