#include "service/account/ItemWaits.h"

#include "service/account/DevicePairing.h"
#include "service/account/KeyRequests.h"
#include "service/account/RequestFields.h"
#include "service/base/ServiceError.h"
#include "common/Log.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>

namespace svc {

// The waiters one change wakes, with what they are told.
struct ItemWaits::Wake {
    std::vector<std::shared_ptr<Waiter>> waiters;
    size_t next = 0; // the first not yet answered
    bool deleted = false;
    bool everyoneActive = false;                           // the waiters' devices were not read: none changed
    std::unordered_map<std::string, std::string> standing; // device → its status
    std::string news, accountDeleted, removed, signedOut;
    // The turn of the change came back (kept or not): the rest are answered straight.
    bool afterCommit = false;
    bool kept = false;
};

struct ItemWaits::Waiter {
    std::string device;
    int64_t account = 0;
    int64_t since = 0;
    int64_t deadline = 0; // when it ends unanswered, in the scheduler's milliseconds
    std::shared_ptr<Responder> responder;
};

ItemWaits::ItemWaits(AccountStore &store, Scheduler &scheduler, ServiceTurns &turns)
    : m_store(store), m_scheduler(scheduler), m_turns(turns)
{}

ItemWaits::~ItemWaits()
{
    if (m_timer)
        m_timer->cancel();
}

json::Value ItemWaits::pull(const Caller &caller, int64_t since)
{
    const auto items = m_store.itemsSince(caller.account.id, since, largestPage);
    json::Value list = json::Value::array();
    int64_t cursor = since;
    for (const ItemRecord &item : items) {
        json::Value v = json::Value::object();
        v.set("kind", item.kind);
        v.set("id", item.id);
        v.set("body", item.body ? json::Value(*item.body) : json::Value());
        list.push(std::move(v));
        cursor = item.seq;
    }
    const bool more = items.size() == largestPage;
    // The last page ends at the account's cursor, also for a device that holds one above it (it
    // takes the account's and so hears of the next change).
    if (!more)
        cursor = items.empty() ? caller.account.cursor : std::max(cursor, caller.account.cursor);
    const std::vector<DeviceRecord> devices = m_store.devices(caller.account.id);
    json::Value out = json::Value::object();
    out.set("cursor", cursor);
    out.set("epoch", caller.account.epoch);
    out.set("more", more);
    out.set("items", std::move(list));
    out.set("devices", activeDevicesJson(devices, caller.device.id));
    out.set("keyRequests", KeyRequests::pendingJson(m_store.keyRequests(caller.account.id), devices, caller.device.id));
    return out;
}

json::Value ItemWaits::putItem(const Caller &caller, const json::Value &body)
{
    const std::string kind = textField(body, "kind", 64);
    const std::string id = textField(body, "id", 512);
    const std::string sealed = keyField(body, "body", 0, largestItemBody);
    const int64_t cursor = m_store.putItem(caller.account.id, kind, id, sealed);
    changed(caller.account.id, cursor);
    json::Value out = json::Value::object();
    out.set("cursor", cursor);
    return out;
}

json::Value ItemWaits::deleteItem(const Caller &caller, const json::Value &body)
{
    const std::string kind = textField(body, "kind", 64);
    const std::string id = textField(body, "id", 512);
    json::Value out = json::Value::object();
    auto existing = m_store.item(caller.account.id, kind, id);
    if (!existing || !existing->body) {
        out.set("cursor", caller.account.cursor);
        return out;
    }
    const int64_t cursor = m_store.putItem(caller.account.id, kind, id, std::nullopt);
    changed(caller.account.id, cursor);
    out.set("cursor", cursor);
    return out;
}

void ItemWaits::wait(const Caller &caller, int64_t since, int64_t timeoutSeconds, std::shared_ptr<Responder> responder)
{
    if (caller.account.cursor > since) {
        json::Value out = json::Value::object();
        out.set("changed", true);
        out.set("cursor", caller.account.cursor);
        m_turns.answerWait(std::move(responder), {200, "application/json", json::write(out)});
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->device = caller.device.id;
    waiter->account = caller.account.id;
    waiter->since = since;
    waiter->deadline = m_scheduler.nowMillis() + std::clamp<int64_t>(timeoutSeconds, 0, longestWaitSeconds) * 1000;
    waiter->responder = std::move(responder);
    std::weak_ptr<Waiter> weak = waiter;
    m_waiters[waiter->account].push_back(waiter);
    m_deadlines.emplace(waiter->deadline, waiter.get());
    armTimer();
    // A device that hangs up waits no longer: its connection is gone, and so is its place here.
    waiter->responder->onGone([this, weak] {
        if (auto w = weak.lock())
            forget(*w);
    });
    // The wait's own writes (its counter) are kept although it answers later.
    m_turns.flushSoon();
}

void ItemWaits::changed(int64_t account, int64_t itemCursor)
{
    m_store.announceChange(account);
    wake(account, itemCursor);
}

void ItemWaits::changedElsewhere(int64_t account)
{
    // Not part of a request: a database that fails here leaves the waiters to their time-outs.
    try {
        if (account != 0) {
            wake(account);
            return;
        }
        std::vector<int64_t> accounts;
        for (const auto &[id, list] : m_waiters)
            accounts.push_back(id);
        for (int64_t id : accounts)
            wake(id);
    } catch (const ServiceError &e) {
        VLOG_WARN("cannot wake the devices waiting for a change: %s", e.what());
    }
}

void ItemWaits::forget(Waiter &waiter)
{
    m_deadlines.erase({waiter.deadline, &waiter});
    auto found = m_waiters.find(waiter.account);
    if (found == m_waiters.end())
        return;
    auto &list = found->second;
    auto at = std::find_if(list.begin(), list.end(), [&waiter](const auto &w) { return w.get() == &waiter; });
    if (at != list.end()) {
        std::swap(*at, list.back());
        list.pop_back();
    }
    if (list.empty())
        m_waiters.erase(found);
}

void ItemWaits::armTimer()
{
    const int64_t due = m_deadlines.empty() ? INT64_MAX : m_deadlines.begin()->first;
    if (due == m_timerDue)
        return;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_timerDue = due;
    if (due == INT64_MAX)
        return;
    const int64_t delay = std::clamp<int64_t>(due - m_scheduler.nowMillis(), 0, longestWaitSeconds * 1000);
    m_timer = m_scheduler.after(std::chrono::milliseconds(delay), [this, due] {
        m_timer.reset();
        m_timerDue = INT64_MAX;
        endDueWaits(due);
    });
}

void ItemWaits::endDueWaits(int64_t reached)
{
    // The timer came for `reached`, though the clock may say a moment less. A deadline further
    // off than any wait may be is one from before the clock was set back.
    const int64_t now = std::max(reached, m_scheduler.nowMillis());
    while (!m_deadlines.empty()
           && (m_deadlines.begin()->first <= now || m_deadlines.begin()->first - now > longestWaitSeconds * 1000)) {
        Waiter &w = *m_deadlines.begin()->second;
        auto found = m_waiters.find(w.account);
        if (found == m_waiters.end()) {
            m_deadlines.erase(m_deadlines.begin());
            continue;
        }
        auto &list = found->second;
        auto at = std::find_if(list.begin(), list.end(), [&w](const auto &each) { return each.get() == &w; });
        if (at == list.end()) {
            m_deadlines.erase(m_deadlines.begin());
            continue;
        }
        const std::shared_ptr<Waiter> kept = *at; // forget() drops the list's hold on it
        forget(*kept);
        json::Value out = json::Value::object();
        out.set("changed", false);
        out.set("cursor", kept->since);
        m_turns.answerWait(kept->responder, {200, "application/json", json::write(out)});
    }
    armTimer();
}

namespace {

std::string refusalBody(const char *message)
{
    json::Value error = json::Value::object();
    error.set("error", "signed_out");
    error.set("message", message);
    return json::write(error);
}

} // namespace

void ItemWaits::wake(int64_t account, int64_t itemCursor)
{
    auto found = m_waiters.find(account);
    if (found == m_waiters.end())
        return;
    std::vector<std::shared_ptr<Waiter>> waiters;
    if (itemCursor > 0) {
        // An item's change is news only to the devices that have not seen its number: the others
        // wait on for a change after the cursor they hold.
        auto &list = found->second;
        const auto news = std::partition(list.begin(), list.end(),
                                         [itemCursor](const auto &w) { return w->since >= itemCursor; });
        waiters.assign(std::make_move_iterator(news), std::make_move_iterator(list.end()));
        list.erase(news, list.end());
        if (list.empty())
            m_waiters.erase(found);
    } else {
        waiters = std::move(found->second);
        m_waiters.erase(found);
    }
    if (waiters.empty())
        return;
    // Waiters hear of the change with the request that made it, once it is committed. However many
    // wait, the account and its devices are read at most once and each kind of answer is written once;
    // a herd of them is answered a slice at a time, so that the loop serves others in between.
    auto wake = std::make_shared<Wake>();
    wake->waiters = std::move(waiters);
    int64_t cursor = itemCursor;
    if (itemCursor > 0) {
        // An item's change leaves the devices as they were: each was active when it began to
        // wait, and any change of a device or the account here or (heard of) elsewhere wakes
        // them all with what is read below. One that another instance has just signed out hears
        // of it with its next request.
        wake->everyoneActive = true;
    } else {
        std::vector<DeviceRecord> devices;
        const auto current = m_store.accountWithDevices(account, &devices);
        wake->deleted = !current || current->deleted;
        if (!wake->deleted)
            for (DeviceRecord &d : devices)
                wake->standing.emplace(std::move(d.id), std::move(d.status));
        cursor = current ? current->cursor : 0;
    }
    json::Value out = json::Value::object();
    out.set("changed", true);
    out.set("cursor", cursor);
    wake->news = json::write(out);
    wake->accountDeleted = refusalBody("This account was deleted.");
    wake->removed = refusalBody("This device was removed from your account.");
    wake->signedOut = refusalBody("This device was signed out of your account.");
    if (!answerSome(*wake))
        return;
    // The rest are told once the change is known kept, straight to them: their answers write
    // nothing that needs a commit of its own.
    m_turns.afterCommit([this, wake](bool kept) {
        wake->afterCommit = true;
        wake->kept = kept;
        m_wakes.push_back(wake);
        wakeLater();
    });
}

bool ItemWaits::answerSome(Wake &wake)
{
    const size_t end = std::min(wake.waiters.size(), wake.next + (wake.afterCommit ? answersPerPass : wakesPerPass));
    for (; wake.next < end; ++wake.next) {
        Waiter &w = *wake.waiters[wake.next];
        m_deadlines.erase({w.deadline, &w});
        const auto device = wake.deleted ? wake.standing.end() : wake.standing.find(w.device);
        const std::string *status = device == wake.standing.end() ? nullptr : &device->second;
        HttpResponse answer;
        if (wake.everyoneActive || (!wake.deleted && status && *status == "active")) {
            answer = {200, "application/json", wake.news};
        } else {
            const std::string &body = wake.deleted || (status && *status == "account_deleted") ? wake.accountDeleted
                : status && *status == "removed"                                               ? wake.removed
                                                                                               : wake.signedOut;
            answer = {401, "application/json", body};
        }
        if (!wake.afterCommit) {
            m_turns.answerWait(std::move(w.responder), std::move(answer));
        } else if (auto responder = std::move(w.responder)) {
            HttpResponse given = wake.kept ? std::move(answer) : ServiceTurns::notKept();
            given.afterOthers = true; // one of the herd
            responder->respond(std::move(given));
        }
        // Let go of it now: a herd's thousands of waiters, freed at once with the wake, would
        // keep the loop for milliseconds.
        wake.waiters[wake.next].reset();
    }
    armTimer();
    return wake.next < wake.waiters.size();
}

void ItemWaits::wakeLater()
{
    if (m_wakes.empty() || m_wakePosted)
        return;
    m_wakePosted = true;
    m_scheduler.post([this] {
        m_wakePosted = false;
        if (!m_wakes.empty() && !answerSome(*m_wakes.front()))
            m_wakes.pop_front();
        // A thread the kernel woke on the loop's core meanwhile (a network thread with another
        // device's request or the answers just handed to it) runs between two slices, rather
        // than after the scheduler's tick, though another core may be idle.
        if (!m_wakes.empty())
            std::this_thread::yield();
        wakeLater();
    });
}

size_t ItemWaits::waiting() const
{
    size_t n = 0;
    for (const auto &[account, list] : m_waiters)
        n += list.size();
    return n;
}

} // namespace svc
