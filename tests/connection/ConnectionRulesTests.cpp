// Pure rules of the connection: retry delays, relay loops, Windows home folders, wording.

#include "testing/ConnectionFakes.h"

#include "core/ConnectionLoss.h"
#include "core/Deadline.h"
#include "connection/Backoff.h"
#include "connection/ConnectionRules.h"
#include "connection/ServerConnection.h"
#include "servers/LoginCheck.h"

#include <gtest/gtest.h>

#include <system_error>

TEST(ConnectionRules, BackoffStepsThenEveryMinute)
{
    // The delay depends on state kept in the object: each next() returns a step and counts an
    // attempt, and reset() goes back to the first step.
    Backoff backoff;
    std::vector<double> delays;
    // Six draws reach the 60 s step; two more show that it stays there while the attempt count
    // goes on rising.
    for (int i = 0; i < 8; ++i)
        delays.push_back(toSeconds(backoff.next()));
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 15, 30, 60, 60, 60}));
    EXPECT_EQ(backoff.attempts, 8);
    backoff.reset();
    EXPECT_EQ(toSeconds(backoff.next()), 2);
}

TEST(ConnectionRules, OtherFailureAndUnlockDelays)
{
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i)
        delays.push_back(toSeconds(ConnectionRules::otherFailureDelay(i)));
    // The argument is the number of earlier tries, counted from 0: 0 gives 5 s, 2 gives 60 s, and
    // from 3 on the delay stays at 120 s.
    EXPECT_EQ(delays, (std::vector<double>{5, 15, 60, 120, 120, 120, 120}));
    EXPECT_EQ(toSeconds(ConnectionRules::unlockRetryDelay(0)), 5);
    EXPECT_EQ(toSeconds(ConnectionRules::unlockRetryDelay(1)), 60);
    EXPECT_EQ(toSeconds(ConnectionRules::unlockRetryDelay(9)), 60);
}

TEST(ConnectionRules, RefusedLoginPause)
{
    // With false the pause stays short: even a count of 7 gives 6 s.
    EXPECT_EQ(toSeconds(ConnectionRules::refusedLoginPause(false, 7)), 6);
    // With true the pause doubles from 20 s: 2 gives 40, 4 gives 160, and 5 would give 320 but is
    // held at 300. A count of 0 is treated like 1, and 60 checks that the cap still holds where
    // plain doubling would overflow a 32-bit integer.
    const std::vector<std::pair<int, double>> table{{0, 20}, {1, 20}, {2, 40}, {3, 80}, {4, 160}, {5, 300}, {60, 300}};
    for (const auto &[n, expected] : table)
        EXPECT_EQ(toSeconds(ConnectionRules::refusedLoginPause(true, n)), expected) << n;
}

TEST(ConnectionRules, RelayLoops)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    QHash<QUuid, QUuid> via;
    // Reads `via` by reference, so each new map below changes the answers. No entry means that the
    // server has no relay, which ends the chain.
    auto relayOf = [&](const QUuid &id) -> std::optional<QUuid> {
        return via.contains(id) ? std::optional(via.value(id)) : std::nullopt;
    };
    EXPECT_TRUE(ConnectionRules::relayLoop(a, relayOf).isEmpty());
    via = {{a, b}};
    EXPECT_TRUE(ConnectionRules::relayLoop(a, relayOf).isEmpty());
    via = {{a, a}}; // a server that is its own relay connects directly
    EXPECT_TRUE(ConnectionRules::relayLoop(a, relayOf).isEmpty());
    // The self-relay rule also holds further along: a goes through b, b connects directly, so
    // there is no loop.
    via = {{a, b}, {b, b}};
    EXPECT_TRUE(ConnectionRules::relayLoop(a, relayOf).isEmpty());
    via = {{a, b}, {b, a}};
    // A loop is returned as the path walked, ending with the first id met twice, so that id
    // appears two times.
    EXPECT_EQ(ConnectionRules::relayLoop(a, relayOf), (QList<QUuid>{a, b, a}));
    via = {{a, b}, {b, c}, {c, a}};
    EXPECT_EQ(ConnectionRules::relayLoop(a, relayOf), (QList<QUuid>{a, b, c, a}));
    // Here a is not part of the loop, so comparing each hop with the starting server alone would
    // not find it. The walk a, b, c meets b again and stops there.
    via = {{a, b}, {b, c}, {c, b}}; // the loop further along the chain
    EXPECT_EQ(ConnectionRules::relayLoop(a, relayOf), (QList<QUuid>{a, b, c, b}));
}

TEST(ConnectionRules, WindowsHome)
{
    // The first line that isn't blank counts, trimmed; the later E:\x is ignored. It must be one
    // letter and a colon, followed by a slash of either kind or by nothing. "C:Users" is refused
    // because Windows reads it as relative to the drive's current folder. The last row has a
    // Unicode line separator in front, which must not end up in the path.
    const std::vector<std::pair<QString, std::optional<QString>>> table{
        {QStringLiteral("C:\\Users\\ann\r\n"), QStringLiteral("C:\\Users\\ann")},
        {QStringLiteral("\n\n  d:/home/ann\t\nE:\\x"), QStringLiteral("d:/home/ann")},
        {QStringLiteral("C:"), QStringLiteral("C:")},
        {QStringLiteral("Users"), std::nullopt},
        {QStringLiteral("CC:\\Users"), std::nullopt},
        {QStringLiteral("C:Users"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("\u2028C:\\Users\\bo"), QStringLiteral("C:\\Users\\bo")},
    };
    for (const auto &[output, expected] : table)
        EXPECT_EQ(ServerConnection::windowsHome(output), expected) << output.toStdString();
}

TEST(ConnectionRules, Wording)
{
    EXPECT_EQ(ServerConnection::keysRefusedText(QStringLiteral("box"), true),
              QStringLiteral("box didn't accept any of this computer's keys or the saved password."));
    EXPECT_EQ(ServerConnection::keysRefusedText(QStringLiteral("box"), false),
              QStringLiteral("box didn't accept any of this computer's keys."));
    EXPECT_EQ(ServerConnection::loginNoticeText(testKey(QStringLiteral("laptop")), false),
              QStringLiteral("Logged in with laptop; saved for next time."));
    // The same key is passed as above; with true its name gives way to the words for this
    // computer's key.
    EXPECT_EQ(ServerConnection::loginNoticeText(testKey(QStringLiteral("laptop")), true),
              QStringLiteral("Logged in with this computer's key; saved for next time."));
}

TEST(ConnectionRules, LostLinkAndUnreachableErrors)
{
    using K = CoreError::ConnectionKind;
    // Each error is held as an exception_ptr, which keeps its real type for the two checks to tell
    // apart.
    struct Case {
        std::exception_ptr error;
        bool lost;
        bool unreachable;
    };
    // The types decide first. A timed-out call and a missing connection count as both lost and
    // unreachable, a failed connection as lost alone. Plain failures and SSH errors are told by
    // their text, whatever its case: "Connection Reset by peer" is lost, "No such file" is not. A
    // daemon error or a decode error is neither, even with "network" or "timeout" in its text.
    const std::vector<Case> table{
        {std::make_exception_ptr(CallTimedOut()), true, true},
        {std::make_exception_ptr(CoreError::notConnected()), true, true},
        {std::make_exception_ptr(CoreError::connectionFailed(K::hostNotFound, {})), true, false},
        {std::make_exception_ptr(CoreError::connectionFailed(K::otherFailure, QStringLiteral("x"))), true, false},
        {std::make_exception_ptr(CoreError::failed(QStringLiteral("Connection Reset by peer"))), true, false},
        {std::make_exception_ptr(CoreError::failed(QStringLiteral("Couldn't reach the relay hop."))), true, false},
        {std::make_exception_ptr(CoreError::ssh(QStringLiteral("Socket error: disconnected"))), true, false},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset))), true, false},
        {std::make_exception_ptr(CoreError::failed(QStringLiteral("No such file"))), false, false},
        {std::make_exception_ptr(CoreError::authenticationFailed()), false, false},
        {std::make_exception_ptr(CoreError::hostKeyChanged(QStringLiteral("a"), QStringLiteral("b"))), false, false},
        {std::make_exception_ptr(CoreError::daemonError(-32004, QStringLiteral("network busy"))), false, false},
        {std::make_exception_ptr(DecodeError(QStringLiteral("timeout"))), false, false},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(isConnectionLost(table[i].error), table[i].lost) << i;
        EXPECT_EQ(isDaemonUnreachable(table[i].error), table[i].unreachable) << i;
    }
}

TEST(ConnectionRules, SharedAddressSpaceIsOnly100_64To100_127)
{
    EXPECT_TRUE(isPrivateHost(QStringLiteral("100.64.0.1")));
    EXPECT_TRUE(isPrivateHost(QStringLiteral("100.101.2.3")));
    EXPECT_TRUE(isPrivateHost(QStringLiteral("100.127.255.255")));
    EXPECT_FALSE(isPrivateHost(QStringLiteral("100.128.0.1")));
    EXPECT_FALSE(isPrivateHost(QStringLiteral("100.200.1.1")));
    EXPECT_FALSE(isPrivateHost(QStringLiteral("100.20.1.1")));
}
