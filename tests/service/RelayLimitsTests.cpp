// What the relay takes from whom, on explicit times: deposits per sending key and per address,
// counted and in bytes, over an hour; mailboxes opened per address and lists changed per owner;
// and the disk's free space, of which the relay leaves a margin untouched.

#include "service/base/ServiceError.h"
#include "service/account/RateLimiter.h"
#include "service/relay/RelayLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using svc::RelayLimits;

constexpr int64_t hour = RelayLimits::hourMillis;
constexpr size_t MB = 1024 * 1024;

// The status a call refuses with, or 0 when it takes it.
int refusal(const std::function<void()> &call)
{
    try {
        call();
        return 0;
    } catch (const svc::ServiceError &e) {
        return e.status();
    }
}

RelayLimits withDisk(uint64_t free, uint64_t size)
{
    return RelayLimits({}, [free, size] { return std::optional<RelayLimits::Disk>(RelayLimits::Disk{free, size}); });
}

} // namespace

TEST(RelayLimits, ASenderOrAnAddressThatLeftTooMuchWaitsUntilTheHourMovesOn)
{
    struct Case {
        const char *what;
        int64_t count;
        size_t bytes;    // each
        bool sameSender; // else a new sender each time, all from one address
    };
    const std::vector<Case> cases = {
        {"a sender's count", RelayLimits::depositsPerSender, 1024, true},
        {"a sender's bytes", 1, size_t(RelayLimits::bytesPerSender), true},
        {"an address's count", RelayLimits::depositsPerAddress, 1024, false},
        {"an address's bytes", 4, size_t(RelayLimits::bytesPerAddress / 4), false},
    };
    for (const Case &c : cases) {
        RelayLimits limits = withDisk(uint64_t(1) << 40, uint64_t(1) << 40);
        const int64_t start = 1'000'000;
        for (int64_t i = 0; i < c.count; ++i) {
            const std::string sender = c.sameSender ? "alpha" : "s" + std::to_string(i);
            ASSERT_EQ(refusal([&] { limits.takeDeposit(sender, "192.0.2.1", c.bytes, start + i); }), 0) << c.what << " " << i;
        }
        const std::string next = c.sameSender ? "alpha" : "another";
        EXPECT_EQ(refusal([&] { limits.takeDeposit(next, "192.0.2.1", c.bytes, start + c.count); }), 429) << c.what;
        EXPECT_EQ(refusal([&] { limits.takeDeposit("beta", "192.0.2.2", c.bytes, start + c.count); }), 0)
            << c.what << ": another sender from another address";
        EXPECT_EQ(refusal([&] { limits.takeDeposit(next, "192.0.2.1", c.bytes, start + hour + c.count); }), 0)
            << c.what << ": an hour later";
    }
}

TEST(RelayLimits, OneAddressOpensFewMailboxesAnHourAndAnOwnerChangesItsListAFewTimes)
{
    RelayLimits limits = withDisk(uint64_t(1) << 40, uint64_t(1) << 40);
    for (int64_t i = 0; i < RelayLimits::mailboxesPerAddress; ++i)
        ASSERT_EQ(refusal([&] { limits.takeMailbox("owner" + std::to_string(i), "127.0.0.1", true, i); }), 0) << i;
    EXPECT_EQ(refusal([&] { limits.takeMailbox("one-more", "127.0.0.1", true, 100); }), 429);
    EXPECT_EQ(refusal([&] { limits.takeMailbox("owner0", "127.0.0.1", false, 100); }), 0) << "a list changed is no new mailbox";
    EXPECT_EQ(refusal([&] { limits.takeMailbox("one-more", "127.0.0.1", true, hour + 20); }), 0) << "an hour later";

    for (int64_t i = 1; i < RelayLimits::listsPerOwner; ++i)
        ASSERT_EQ(refusal([&] { limits.takeMailbox("owner0", "127.0.0.1", false, 100 + i); }), 0) << i;
    EXPECT_EQ(refusal([&] { limits.takeMailbox("owner0", "127.0.0.1", false, 1000); }), 429);
}

TEST(RelayLimits, TheRelayLeavesAMarginOfTheDiskFree)
{
    const uint64_t GB = uint64_t(1) << 30;
    struct Case {
        const char *what;
        uint64_t free, size;
        size_t bytes;
        int status;
    };
    const std::vector<Case> cases = {
        {"room beyond the least margin", 2 * GB, 10 * GB, 512 * MB, 0},
        {"into the least margin", 2 * GB, 10 * GB, 1024 * MB + 1, 507},
        {"a disk already within its margin", GB / 2, 10 * GB, 1, 507},
        {"into a large disk's share", 6 * GB, 200 * GB, 12 * MB, 507},
        {"beyond a large disk's share", 11 * GB, 200 * GB, 12 * MB, 0},
    };
    for (const Case &c : cases) {
        const RelayLimits limits = withDisk(c.free, c.size);
        EXPECT_EQ(refusal([&] { limits.checkDisk(c.bytes); }), c.status) << c.what;
    }
    // A margin given in place of the relay's own: nothing but the bytes themselves must fit.
    const RelayLimits noMargin(
        {},
        [] {
            return std::optional<RelayLimits::Disk>(RelayLimits::Disk{GB / 2, 200 * GB});
        },
        0);
    EXPECT_EQ(refusal([&] { noMargin.checkDisk(GB / 4); }), 0);
    EXPECT_EQ(refusal([&] { noMargin.checkDisk(GB / 2 + 1); }), 507);
    // A disk that cannot be read is left to the write itself.
    const RelayLimits unreadable({}, [] { return std::optional<RelayLimits::Disk>(); });
    EXPECT_EQ(refusal([&] { unreadable.checkDisk(12 * MB); }), 0);
}

TEST(RateLimiter, AKeyUnderAttackKeepsBoundedAttemptsThatStillAddUp)
{
    svc::RateLimiter limiter(100, 1000);
    for (int64_t i = 0; i < 10'000; ++i)
        limiter.note("key", i / 100);
    EXPECT_EQ(limiter.weight("key", 100), 10'000);
    EXPECT_GT(limiter.waitSeconds("key", 100), 0);
    // The attempts folded into the newest age out with it.
    EXPECT_GT(limiter.waitSeconds("key", 1000), 0);
    EXPECT_EQ(limiter.waitSeconds("key", 100 + 1000), 0);
    EXPECT_EQ(limiter.weight("key", 100 + 1000), 0);
}
