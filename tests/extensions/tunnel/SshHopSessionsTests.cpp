// Hop chains over real sshd servers on loopback: two hops, the second reached through the first,
// logged in with the handed keys and pinned to their host keys.

#include "SshServer.h"
#include "TestSupport.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"
#include "extensions/tunnel/SshHopSessions.h"
#include "extensions/tunnel/TunnelLogins.h"

#include <gtest/gtest.h>

namespace tunnel_test {
namespace {

using testing_support::SshServer;

template <typename T>
T await(QCoro::Task<T> task)
{
    return testing_support::wait(withDeadline(std::chrono::seconds(120), std::move(task)));
}

TunnelPlan::Hop hopTo(const SshServer &server, const QString &name)
{
    return TunnelPlan::Hop{.id = QUuid::createUuid(), .name = name, .host = server.host(), .port = server.port(),
                           .user = SshServer::currentUser(), .hostKey = server.hostKey()};
}

TEST(SshHopSessions, OpensAChainOfTwoServersWithTheHandedLoginsOnly)
{
    SshServer first, second;
    const SshKey firstKey = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("first"));
    const SshKey secondKey = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("second"));
    first.authorize(firstKey.publicLine);
    second.authorize(secondKey.publicLine);
    const auto hop1 = hopTo(first, QStringLiteral("First"));
    const auto hop2 = hopTo(second, QStringLiteral("Second"));

    TunnelLogins logins;
    SshHopSessions sessions([&](const QUuid &id) { return logins.login(id); });
    try {
        await(sessions.open({hop1, hop2}));
        ADD_FAILURE() << "opened without logins";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Vantle gave the tunnel no login for First."));
    }

    logins.hand({{hop1.id, HandedLogin{firstKey.privateOpenssh, {}}}, {hop2.id, HandedLogin{secondKey.privateOpenssh, {}}}});
    const TunnelSessionRef chain = await(sessions.open({hop1, hop2}));
    const auto *end = dynamic_cast<SshHopSession *>(chain.get());
    ASSERT_TRUE(end);
    // The end of the chain is the second server, reached through the first.
    const CommandResult result = await(end->session()->run(QStringLiteral("echo $SSH_CONNECTION")));
    EXPECT_TRUE(result.stdOut.trimmed().endsWith(" " + QByteArray::number(second.port()))) << result.stdOut.toStdString();

    // A host key other than the pinned one ends the chain at that hop.
    auto wrongKey = hop2;
    wrongKey.hostKey = first.hostKey();
    EXPECT_THROW(await(sessions.open({hop1, wrongKey})), std::exception);
    // A hop without a recorded key is refused before anything is sent, never trusted on sight.
    auto unpinned = hop2;
    unpinned.hostKey.clear();
    try {
        await(sessions.open({hop1, unpinned}));
        ADD_FAILURE() << "opened a hop without a pinned host key";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Second has no recorded host key. Check its identity in Vantle first."));
    }

    // The chain runs through the first server: with it gone, the end is gone too.
    first.stop();
    EXPECT_THROW(await(end->session()->run(QStringLiteral("true"))), std::exception);
}

TEST(SshHopSessions, ReadsTheServersNetworksFromItsAddresses)
{
    const QString output = QStringLiteral(
        "2: eth0    inet 10.1.2.3/24 brd 10.1.2.255 scope global eth0\\       valid_lft forever\n"
        "3: wg0    inet 172.16.9.1/16 scope global wg0\n"
        "4: eth1    inet 10.1.2.9/24 scope global secondary eth1\n"
        "garbage\n");
    EXPECT_EQ(networksFromAddressList(output), (QStringList{QStringLiteral("10.1.2.0/24"), QStringLiteral("172.16.0.0/16")}));
}

} // namespace
} // namespace tunnel_test
