#pragma once

// The daemon's schedules: prompts sent to a chat (or to a new chat each time) at set times, on
// the daemon's clock. Each schedule and the last slot it ran are kept in the store, so a daemon
// that restarts never runs a slot twice; a slot that came while the daemon was not running is
// not run late but noted in the schedule's last result, and the schedule goes on with its next
// slot. A run that comes due while its chat is working is skipped.

#include "common/Json.h"
#include "vantled/schedules/ScheduleTarget.h"
#include "vantled/transport/TimerService.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Clock;
class ClientHub;
class Database;

class Scheduler {
public:
    // A slot found due this much after its time still runs (a slow turn, a quick restart).
    static constexpr int64_t lateRunMs = 60'000;
    // The timer never sleeps longer than this, so that changes of the wall clock are caught.
    static constexpr int64_t longestSleepMs = 60'000;

    Scheduler(TimerService &timers, const Clock &clock, Database &db, ScheduleTarget &target, ClientHub *clients);

    // Reads the schedules, notes the slots missed while the daemon was not running, sets the timer.
    void load();
    // Every schedule's record, in the order they were made.
    json::Value list() const;
    // The record, or nothing.
    std::optional<json::Value> find(const std::string &id) const;

    // A new schedule from a checked record (without its id and run fields); its record.
    json::Value create(json::Value record);
    // Changes the members `changes` holds (checked already); the record, or nothing for an
    // unknown id.
    std::optional<json::Value> update(const std::string &id, const json::Value &changes);
    bool remove(const std::string &id);
    // A removed chat's repeat goes (schedules that only ran in it stay).
    void removeChat(const std::string &chatId);
    // The chats that have a repeat.
    std::set<std::string> chatIds() const;
    // Runs the schedule now, outside its slots; nothing for an unknown id.
    std::optional<ScheduleTarget::Outcome> runNow(const std::string &id);

    // Runs what is due (the timer calls it).
    void runDue();
    // The time of the schedule's next run, when it is enabled (ms since 1970).
    std::optional<int64_t> nextRun(const std::string &id) const;

private:
    struct Entry {
        json::Value record;
        int64_t anchor = 0;   // where periods of minutes count from
        int64_t lastSlot = 0; // the last slot that ran (or was passed over)
        int64_t next = 0;     // the next slot; 0 when disabled or not runnable
    };

    json::Value listed(const Entry &entry) const;
    void plan(Entry &entry, int64_t after);
    void record(Entry &entry, const ScheduleTarget::Outcome &outcome, int64_t at);
    void save(const std::string &id, const Entry &entry);
    void arm();
    void changed();

    TimerService &m_timers;
    const Clock &m_clock;
    Database &m_db;
    ScheduleTarget &m_target;
    ClientHub *m_clients;
    Timer m_timer;
    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_order;
};
