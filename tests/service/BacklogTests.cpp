// Work that waits behind other work: the loop's backlog of devices' waits, a slice a pass, and
// the signature checks, where waits go after every other request.

#include "ManualScheduler.h"

#include "service/account/SignatureChecks.h"
#include "service/base/Backlog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace service_test;

TEST(Backlog, RunsASliceAPassAndWhatCameMeanwhileGoesFirst)
{
    ManualScheduler loop;
    svc::Backlog backlog(loop, 4);
    std::vector<std::string> ran;
    for (int i = 0; i < 10; ++i)
        backlog.add([&ran, i] { ran.push_back("wait " + std::to_string(i)); });
    // A person's request reaches the loop while the herd is queued.
    loop.post([&ran] { ran.push_back("request"); });
    loop.advance(0);
    const std::vector<std::string> expected{"wait 0", "wait 1", "wait 2", "wait 3", "request", "wait 4",
                                            "wait 5", "wait 6", "wait 7", "wait 8", "wait 9"};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(backlog.size(), 0u);

    // Work added by work of the backlog waits its turn behind what was there.
    ran.clear();
    backlog.add([&] {
        ran.push_back("first");
        backlog.add([&ran] { ran.push_back("added by first"); });
    });
    backlog.add([&ran] { ran.push_back("second"); });
    loop.advance(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added by first"}));
}

TEST(SignatureChecks, WaitsGoAfterEveryOtherRequest)
{
    svc::SignatureChecks checks(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
        return [&, what](bool) {
            std::lock_guard lock(mutex);
            order.push_back(what);
            changed.notify_all();
        };
    };
    // The one worker is held inside a check while the others queue up behind it.
    checks.check(
        "",
        [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return open; });
            return std::string();
        },
        "", note("held"));
    for (int i = 0; i < 3; ++i)
        checks.check(
            "", [] { return std::string(); }, "", note("wait " + std::to_string(i)), svc::SignatureChecks::Turn::afterOthers);
    checks.check(
        "", [] { return std::string(); }, "", note("request"));
    {
        std::unique_lock lock(mutex);
        open = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() == 5; }));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"held", "request", "wait 0", "wait 1", "wait 2"}));
}
