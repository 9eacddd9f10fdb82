/*
 * Keeps the schedules in memory and in one table, and sleeps on a single timer until the soonest
 * is due. load() has to come first, as it fills the entries that the other methods work on. When a
 * slot may have moved, plan() works out the next one, the row is written, changed() tells the
 * watchers and arm() sets the timer again. The next slot is not a column of its own: it follows
 * from the record, the anchor and the last slot.
 */
#include "vantled/schedules/Scheduler.h"

#include "vantled/base/Clock.h"
#include "common/Log.h"
#include "common/Random.h"
#include "vantled/base/Time.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/schedules/ScheduleTimes.h"
#include "common/Database.h"

#include <algorithm>

// Only makes the table; no schedule is read or timed until load().
Scheduler::Scheduler(TimerService &timers, const Clock &clock, Database &db, ScheduleTarget &target, ClientHub *clients)
    : m_timers(timers), m_clock(clock), m_db(db), m_target(target), m_clients(clients), m_timer(timers)
{
    m_db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS schedules(
  position INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  record TEXT NOT NULL,
  anchor INTEGER NOT NULL,
  last_slot INTEGER NOT NULL);
)SQL");
}

void Scheduler::load()
{
    const int64_t now = m_clock.wallMillis();
    bool missedAny = false;
    {
        // The inner block ends this read before save() writes to the same table below.
        Statement all = m_db.prepare("SELECT id, record, anchor, last_slot FROM schedules ORDER BY position");
        while (all.step()) {
            auto record = json::parse(all.textView(1));
            // A row that cannot be parsed is left out of memory but stays in the table.
            if (!record || !record->isObject())
                continue;
            Entry entry{std::move(*record), all.integer(2), all.integer(3), 0};
            const std::string id = all.text(0);
            m_order.push_back(id);
            m_entries[id] = std::move(entry);
        }
    }
    for (const std::string &id : m_order) {
        // nextSlot() looks strictly later than the time it gets, so anchor - 1 lets the anchor
        // itself be the first slot. A schedule that never ran has a last slot of 0, and the anchor
        // keeps the search from starting in 1970.
        Entry &entry = m_entries[id];
        // The first slot after the last one that ran.
        plan(entry, std::max(entry.lastSlot, entry.anchor - 1));
        // A slot that is late by no more than lateRunMs stays planned, and arm() then starts the
        // timer with no wait.
        if (entry.next == 0 || entry.next >= now - lateRunMs)
            continue;
        // Slots passed while the daemon was not running: the newest is noted, none is run.
        int64_t missed = entry.next;
        // Steps through the slots on a copy, so the entry keeps its own plan meanwhile. If 9:00,
        // 10:00 and 11:00 are all too old, `missed` ends at 11:00.
        while (true) {
            Entry probe = entry;
            plan(probe, missed);
            if (probe.next == 0 || probe.next >= now - lateRunMs)
                break;
            missed = probe.next;
        }
        entry.lastSlot = missed;
        entry.record.set("last_result", "Missed " + isoTime(missed) + ": the server's daemon was not running.");
        plan(entry, now);
        save(id, entry);
        missedAny = true;
        VLOG_INFO("schedule %s missed its run at %s", id.c_str(), isoTime(missed).c_str());
    }
    if (missedAny)
        changed();
    arm();
}

json::Value Scheduler::listed(const Entry &entry) const
{
    // A "next_run_at" that came in with the record is dropped, so the one shown is always the
    // planned slot, and a schedule with none shows no time.
    json::Value out = entry.record;
    out.erase("next_run_at");
    if (entry.next)
        out.set("next_run_at", isoTime(entry.next));
    return out;
}

json::Value Scheduler::list() const
{
    json::Value out = json::Value::array();
    for (const std::string &id : m_order)
        out.push(listed(m_entries.at(id)));
    return out;
}

std::optional<json::Value> Scheduler::find(const std::string &id) const
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    return listed(found->second);
}

std::optional<int64_t> Scheduler::nextRun(const std::string &id) const
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end() || !found->second.next)
        return std::nullopt;
    return found->second.next;
}

void Scheduler::plan(Entry &entry, int64_t after)
{
    // Zero stands for no coming run: the schedule is disabled or its repeat cannot be read. arm()
    // and runDue() pass over such entries.
    entry.next = 0;
    if (!entry.record["enabled"].asBool())
        return;
    const auto repeat = ScheduleRepeat::read(entry.record["every"]);
    if (!repeat)
        return;
    entry.next = nextSlot(*repeat, entry.record["time_zone"].asString(), entry.anchor, after);
}

json::Value Scheduler::create(json::Value record)
{
    const std::string id = "sch-" + randomHex(6);
    const int64_t now = m_clock.wallMillis();
    record.set("id", id);
    // Made at 12:00:20, a schedule gets the anchor 12:01:00. With a period of 15 minutes it first
    // runs at 12:01, then at 12:16.
    Entry entry;
    // Periods of minutes count from the next whole minute.
    entry.anchor = (now / 60'000 + 1) * 60'000;
    entry.record = std::move(record);
    plan(entry, now);
    m_db.write();
    m_db.prepare("INSERT INTO schedules(id, record, anchor, last_slot) VALUES(?, ?, ?, 0)")
        .bind(1, id)
        .bind(2, json::write(entry.record))
        .bind(3, entry.anchor)
        .run();
    m_order.push_back(id);
    // The answer is built before the entry is moved into the map.
    const json::Value out = listed(entry);
    m_entries[id] = std::move(entry);
    VLOG_INFO("schedule %s made", id.c_str());
    changed();
    arm();
    return out;
}

std::optional<json::Value> Scheduler::update(const std::string &id, const json::Value &changes)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    Entry &entry = found->second;
    // Keys that `changes` leaves out keep their values. The anchor stays too, so a new period in
    // minutes still counts from the time of creation.
    for (const auto &[key, value] : changes.asObject())
        entry.record.set(key, value);
    // The next slot follows the new repeat, never one that ran already.
    plan(entry, std::max(m_clock.wallMillis(), entry.lastSlot));
    save(id, entry);
    changed();
    arm();
    return listed(entry);
}

bool Scheduler::remove(const std::string &id)
{
    if (!m_entries.erase(id))
        return false;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    m_db.write();
    m_db.prepare("DELETE FROM schedules WHERE id = ?").bind(1, id).run();
    changed();
    arm();
    return true;
}

void Scheduler::removeChat(const std::string &chatId)
{
    // The ids are collected first because remove() erases from the map this loop walks.
    std::vector<std::string> repeats;
    for (const auto &[id, entry] : m_entries)
        if (entry.record["chat_id"].asString() == chatId)
            repeats.push_back(id);
    for (const std::string &id : repeats)
        remove(id);
}

// Counts only chats that schedules are tied to, not the chats of their last runs.
std::set<std::string> Scheduler::chatIds() const
{
    std::set<std::string> ids;
    for (const auto &[id, entry] : m_entries)
        if (entry.record["chat_id"].isString())
            ids.insert(entry.record["chat_id"].asString());
    return ids;
}

std::optional<ScheduleTarget::Outcome> Scheduler::runNow(const std::string &id)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    const int64_t now = m_clock.wallMillis();
    // Runs a disabled schedule too, and leaves the planned slot alone, so the regular run still
    // comes. The random ending gives each request a client id of its own.
    const auto outcome = m_target.run(listed(found->second), "schedule-" + id + "-now-" + randomHex(4), true);
    record(found->second, outcome, now);
    save(id, found->second);
    changed();
    return outcome;
}

void Scheduler::record(Entry &entry, const ScheduleTarget::Outcome &outcome, int64_t at)
{
    entry.record.set("last_run_at", isoTime(at));
    entry.record.set("last_result", outcome.result);
    // A run that sent nothing keeps the chat of the earlier run.
    if (outcome.chatId)
        entry.record.set("last_session_id", *outcome.chatId);
}

void Scheduler::runDue()
{
    const int64_t now = m_clock.wallMillis();
    bool ran = false;
    // A copy of the order: a run may change the list.
    const std::vector<std::string> order = m_order;
    for (const std::string &id : order) {
        const auto found = m_entries.find(id);
        // An earlier run in this loop may have removed the schedule.
        if (found == m_entries.end())
            continue;
        Entry &entry = found->second;
        if (!entry.next || entry.next > now)
            continue;
        const int64_t slot = entry.next;
        // The slot is taken before the prompt goes: both are kept in the same transaction.
        entry.lastSlot = slot;
        if (slot >= now - lateRunMs) {
            // The client id is made from the slot, so the same slot gives the same id whenever it
            // is run.
            const auto outcome = m_target.run(listed(entry), "schedule-" + id + "-" + std::to_string(slot), false);
            // The run may have changed the list; the entry is looked up again.
            const auto still = m_entries.find(id);
            if (still == m_entries.end())
                continue;
            record(still->second, outcome, now);
        } else {
            entry.record.set("last_result", "Missed " + isoTime(slot) + ": the server's daemon was busy.");
        }
        Entry &kept = m_entries.at(id);
        // Planning from the later of the two times folds several passed slots into one run: with a
        // period of 5 minutes, a 12:00 slot handled at 12:07 is followed by 12:10.
        plan(kept, std::max(now, slot));
        save(id, kept);
        ran = true;
    }
    if (ran)
        changed();
    // Needed even when nothing was due, as after a sleep that longestSleepMs cut short.
    arm();
}

void Scheduler::save(const std::string &id, const Entry &entry)
{
    // The anchor is not written, since it never changes after create().
    m_db.write();
    m_db.prepare("UPDATE schedules SET record = ?, last_slot = ? WHERE id = ?")
        .bind(1, json::write(entry.record))
        .bind(2, entry.lastSlot)
        .bind(3, id)
        .run();
}

void Scheduler::arm()
{
    int64_t soonest = 0;
    for (const auto &[id, entry] : m_entries)
        if (entry.next && (!soonest || entry.next < soonest))
            soonest = entry.next;
    if (!soonest) {
        m_timer.stop();
        return;
    }
    // A slot already past would give a negative wait and becomes 0. A long wait is cut to
    // longestSleepMs, after which the wall clock is read again, so a changed clock is noticed
    // before the slot.
    const int64_t wait = std::clamp<int64_t>(soonest - m_clock.wallMillis(), 0, longestSleepMs);
    m_timer.start(wait, [this] { runDue(); });
}

void Scheduler::changed()
{
    if (!m_clients)
        return;
    // Watchers get the whole list each time, not just the schedule that changed.
    json::Value params = json::Value::object();
    params.set("schedules", list());
    m_clients->notifyWatchers("schedules", "schedules.changed", params);
}
