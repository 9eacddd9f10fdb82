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

    const auto ask = [&](const QString &approvalId) {
        call(link, "test.request_approval",
             {{"session_id", info.id}, {"approval_id", approvalId}, {"action_hash", "sha256:abc"},
              {"signature_required", true}});
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !model.state.openApprovals().isEmpty(); }, 10000));
        return model.state.openApprovals().constFirst();
    };

    const auto first = ask(QStringLiteral("a1"));
    await(model.respondToApproval(first, first.request.options.constFirst()));
    EXPECT_FALSE(model.problem());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return model.state.openApprovals().isEmpty(); }, 10000))
        << "the daemon resolved the approval";

    // The device's registered key is not the one that signs: the daemon refuses the answer.
    link.key = freshKey(link.key->deviceID);
    const auto second = ask(QStringLiteral("a2"));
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
