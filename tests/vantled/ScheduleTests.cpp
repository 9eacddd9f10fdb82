// Schedules on the daemon's clock (a manual one here): when a repeat comes due in its time zone,
// a slot that runs once and only once across restarts, a slot missed while the daemon was not
// running, and schedules that are switched off.

#include "DaemonRunner.h"

#include "vantled/base/Clock.h"
#include "vantled/base/Time.h"
#include "vantled/schedules/ScheduleTimes.h"
#include "vantled/schedules/Scheduler.h"
#include "common/Database.h"
#include "vantled/transport/TimerService.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

using namespace vantled_test;

// "2025-03-07T10:00:00Z" as ms since 1970.
int64_t at(const char *iso)
{
    std::tm t{};
    strptime(iso, "%Y-%m-%dT%H:%M:%SZ", &t);
    return int64_t(timegm(&t)) * 1000;
}

json::Value every(const char *jsonText)
{
    return *json::parse(jsonText);
}

TEST(ScheduleTimes, EachRepeatComesDueAtItsNextSlotInItsTimeZone)
{
    struct Case {
        const char *every;
        const char *zone;
        const char *after;
        const char *next;
    };
    const Case cases[] = {
        {R"({"kind":"daily","time":"09:30"})", "UTC", "2025-03-07T10:00:00Z", "2025-03-08T09:30:00Z"},
        {R"({"kind":"daily","time":"09:30"})", "UTC", "2025-03-07T09:29:59Z", "2025-03-07T09:30:00Z"},
        // A slot is strictly after: the one that just ran is not the next.
        {R"({"kind":"weekly","weekday":"friday","time":"18:30"})", "UTC", "2025-03-07T18:30:00Z", "2025-03-14T18:30:00Z"},
        {R"({"kind":"weekdays","time":"08:00"})", "UTC", "2025-03-07T09:00:00Z", "2025-03-10T08:00:00Z"},
        // A day the month does not have is its last day.
        {R"({"kind":"monthly","day":31,"time":"12:00"})", "UTC", "2025-02-01T00:00:00Z", "2025-02-28T12:00:00Z"},
        {R"({"kind":"monthly","day":31,"time":"12:00"})", "UTC", "2024-02-29T12:00:00Z", "2024-03-31T12:00:00Z"},
        {R"({"kind":"hourly","minute":5})", "UTC", "2025-03-07T10:05:00Z", "2025-03-07T11:05:00Z"},
        // Berlin moves to summer time on 30 March 2025: 09:00 there is 08:00, then 07:00 UTC.
        {R"({"kind":"daily","time":"09:00"})", "Europe/Berlin", "2025-03-29T12:00:00Z", "2025-03-30T07:00:00Z"},
        {R"({"kind":"daily","time":"09:00"})", "Europe/Berlin", "2025-03-28T12:00:00Z", "2025-03-29T08:00:00Z"},
        // 02:30 does not happen there that night: the run is when the clocks land, 03:00 (01:00 UTC).
        {R"({"kind":"daily","time":"02:30"})", "Europe/Berlin", "2025-03-29T12:00:00Z", "2025-03-30T01:00:00Z"},
        // On 26 October 2025 02:30 happens twice there: the first time, still in summer time.
        {R"({"kind":"daily","time":"02:30"})", "Europe/Berlin", "2025-10-25T12:00:00Z", "2025-10-26T00:30:00Z"},
        {R"({"kind":"weekly","weekday":"sunday","time":"02:30"})", "Europe/Berlin", "2025-03-29T12:00:00Z",
         "2025-03-30T01:00:00Z"},
        // A zone that is not a plain zone name is never handed to the C library: UTC.
        {R"({"kind":"daily","time":"09:00"})", "../../../etc/passwd", "2025-03-07T10:00:00Z", "2025-03-08T09:00:00Z"},
        {R"({"kind":"daily","time":"09:00"})", "Nowhere/Atlantis", "2025-03-07T10:00:00Z", "2025-03-08T09:00:00Z"},
    };
    struct stat info {};
    const bool zones = ::stat("/usr/share/zoneinfo/Europe/Berlin", &info) == 0;
    for (const Case &c : cases) {
        if (!zones && std::string(c.zone) == "Europe/Berlin")
            continue;
        const auto repeat = ScheduleRepeat::read(every(c.every));
        ASSERT_TRUE(repeat) << c.every;
        EXPECT_EQ(isoTime(nextSlot(*repeat, c.zone, 0, at(c.after))), isoTime(at(c.next)))
            << c.every << " " << c.zone << " after " << c.after;
    }

    // Minutes count from the schedule's anchor.
    const auto quarter = ScheduleRepeat::read(every(R"({"kind":"minutes","minutes":15})"));
    const int64_t anchor = at("2025-03-07T10:01:00Z");
    EXPECT_EQ(nextSlot(*quarter, "UTC", anchor, anchor - 1), anchor);
    EXPECT_EQ(nextSlot(*quarter, "UTC", anchor, anchor + 20 * 60'000), anchor + 30 * 60'000);

    for (const char *wrong : {R"({"kind":"daily","time":"24:00"})", R"({"kind":"daily","time":"9:00"})",
                              R"({"kind":"weekly","weekday":"funday","time":"10:00"})", R"({"kind":"minutes","minutes":0})",
                              R"({"kind":"monthly","day":32,"time":"10:00"})", R"({"kind":"cron"})", "[]"})
        EXPECT_FALSE(ScheduleRepeat::read(every(wrong))) << wrong;
}

// Records each run.
struct RecordingTarget : ScheduleTarget {
    std::vector<std::string> runs; // the client ids, which name the slot
    Outcome run(const json::Value &schedule, const std::string &clientId, bool now) override
    {
        runs.push_back(clientId);
        return {"s-chat", "Sent."};
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    TempFolder folder;
    ManualClock clock;
    TimerService timers{clock};
    RecordingTarget target;
    std::unique_ptr<Database> db;
    std::unique_ptr<Scheduler> scheduler;

    void SetUp() override
    {
        clock.setWall(at("2025-03-07T08:00:00Z"));
        start();
    }
    // The daemon starts (again) on its store.
    void start()
    {
        scheduler.reset();
        if (db)
            db->commit();
        db.reset();
        std::string error;
        db = Database::open(folder.file("chats.db"), &error);
        ASSERT_TRUE(db) << error;
        scheduler = std::make_unique<Scheduler>(timers, clock, *db, target, nullptr);
        scheduler->load();
    }
    // Time passes while the daemon runs; its timers fire as they come due.
    void pass(int64_t ms)
    {
        while (ms > 0) {
            const int64_t step = std::min<int64_t>(ms, 30'000);
            clock.advance(step);
            timers.runDue();
            ms -= step;
        }
    }
    std::string daily(const char *time, bool enabled = true)
    {
        json::Value record = json::Value::object();
        record.set("name", "report");
        record.set("prompt", "Write the report.");
        record.set("every", every((std::string(R"({"kind":"daily","time":")") + time + "\"}").c_str()));
        record.set("time_zone", "UTC");
        record.set("enabled", enabled);
        return scheduler->create(std::move(record))["id"].asString();
    }
    json::Value listed(const std::string &id) { return scheduler->find(id).value_or(json::Value()); }
};

TEST_F(SchedulerTest, ASlotRunsOnceWhenItComesAndNeverAgainAfterARestart)
{
    const std::string id = daily("09:00");
    EXPECT_EQ(listed(id)["next_run_at"].asString(), "2025-03-07T09:00:00.000Z");
    pass(60 * 60'000 - 1'000);
    EXPECT_TRUE(target.runs.empty()) << "not before its time";
    pass(2'000);
    ASSERT_EQ(target.runs.size(), 1u);
    EXPECT_EQ(listed(id)["last_result"].asString(), "Sent.");
    EXPECT_EQ(listed(id)["last_session_id"].asString(), "s-chat");
    EXPECT_EQ(listed(id)["next_run_at"].asString(), "2025-03-08T09:00:00.000Z");

    // The daemon restarts within the same minute: the slot that ran does not run again.
    start();
    pass(50'000);
    EXPECT_EQ(target.runs.size(), 1u);

    // The next day's slot runs, once.
    pass(24 * 60 * 60'000);
    ASSERT_EQ(target.runs.size(), 2u);
    EXPECT_NE(target.runs[0], target.runs[1]);
}

TEST_F(SchedulerTest, ASlotMissedWhileTheDaemonWasDownIsNotedNotRunAndTheNextOneRuns)
{
    const std::string id = daily("09:00");
    start();
    // The daemon is down from 08:00 on the 7th until 12:00 on the 9th: two slots go by.
    scheduler.reset();
    clock.advance(2 * 24 * 60 * 60'000 + 4 * 60 * 60'000);
    start();
    EXPECT_TRUE(target.runs.empty());
    EXPECT_EQ(listed(id)["last_result"].asString(), "Missed 2025-03-09T09:00:00.000Z: the server's daemon was not running.");
    EXPECT_EQ(listed(id)["next_run_at"].asString(), "2025-03-10T09:00:00.000Z");
    pass(21 * 60 * 60'000 + 60'000);
    EXPECT_EQ(target.runs.size(), 1u);

    // A restart right after a missed slot was noted changes nothing more.
    start();
    EXPECT_EQ(target.runs.size(), 1u);
    EXPECT_EQ(listed(id)["last_result"].asString(), "Sent.");
}

TEST_F(SchedulerTest, ASwitchedOffScheduleWaitsAndRunNowRunsAnyway)
{
    const std::string id = daily("09:00", false);
    EXPECT_FALSE(listed(id).find("next_run_at"));
    pass(2 * 60 * 60'000);
    EXPECT_TRUE(target.runs.empty());

    ASSERT_TRUE(scheduler->runNow(id));
    EXPECT_EQ(target.runs.size(), 1u);

    // Switched on, it runs at its next slot; a new time moves the slot.
    json::Value on = json::Value::object();
    on.set("enabled", true);
    on.set("every", every(R"({"kind":"daily","time":"10:30"})"));
    scheduler->update(id, on);
    EXPECT_EQ(listed(id)["next_run_at"].asString(), "2025-03-07T10:30:00.000Z");
    pass(31 * 60'000);
    EXPECT_EQ(target.runs.size(), 2u);

    EXPECT_TRUE(scheduler->remove(id));
    EXPECT_FALSE(scheduler->find(id));
    start();
    EXPECT_EQ(scheduler->list().size(), 0u);
}

} // namespace
