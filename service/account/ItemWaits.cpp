#include "account/ItemWaits.h"

#include "account/DevicePairing.h"
#include "account/KeyRequests.h"
#include "account/RequestFields.h"
#include "base/ServiceError.h"
#include "common/Log.h"

#include <algorithm>
#include <string>

namespace svc {

struct ItemWaits::Waiter {
    std::string device;
    int64_t since = 0;
    std::shared_ptr<Responder> responder;
    std::shared_ptr<Timer> timer;
};

ItemWaits::ItemWaits(AccountStore &store, Scheduler &scheduler, ServiceTurns &turns)
    : m_store(store), m_scheduler(scheduler), m_turns(turns)
{
}

ItemWaits::~ItemWaits()
{
    for (auto &[account, waiters] : m_waiters)
        for (auto &waiter : waiters)
            if (waiter->timer)
                waiter->timer->cancel();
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
    if (!more)
        cursor = std::max(cursor, caller.account.cursor);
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
    changed(caller.account.id);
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
    out.set("cursor", m_store.putItem(caller.account.id, kind, id, std::nullopt));
    changed(caller.account.id);
    return out;
}

void ItemWaits::wait(const Caller &caller, int64_t since, int64_t timeoutSeconds,
                          std::shared_ptr<Responder> responder)
{
    if (caller.account.cursor > since) {
        json::Value out = json::Value::object();
        out.set("changed", true);
        out.set("cursor", caller.account.cursor);
        m_turns.answer(std::move(responder), {200, "application/json", json::write(out)});
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->device = caller.device.id;
    waiter->since = since;
    waiter->responder = std::move(responder);
    const int64_t account = caller.account.id;
    std::weak_ptr<Waiter> weak = waiter;
    const int64_t seconds = std::clamp<int64_t>(timeoutSeconds, 0, longestWaitSeconds);
    waiter->timer = m_scheduler.after(std::chrono::seconds(seconds), [this, account, weak] {
        auto w = weak.lock();
        if (!w)
            return;
        auto &list = m_waiters[account];
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        if (list.empty())
            m_waiters.erase(account);
        json::Value out = json::Value::object();
        out.set("changed", false);
        out.set("cursor", w->since);
        m_turns.answer(w->responder, {200, "application/json", json::write(out)});
    });
    m_waiters[account].push_back(std::move(waiter));
    // The wait's own writes (its counter) are kept although it answers later.
    m_turns.flushSoon();
}

void ItemWaits::changed(int64_t account)
{
    m_store.announceChange(account);
    wake(account);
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

void ItemWaits::wake(int64_t account)
{
    auto found = m_waiters.find(account);
    if (found == m_waiters.end())
        return;
    std::vector<std::shared_ptr<Waiter>> waiters = std::move(found->second);
    m_waiters.erase(found);
    // Waiters hear of the change with the request that made it, once it is committed.
    auto current = m_store.account(account);
    const int64_t cursor = current ? current->cursor : 0;
    for (auto &w : waiters) {
        w->timer->cancel();
        auto device = m_store.device(w->device);
        HttpResponse response;
        if (!current || current->deleted || !device || device->status != "active") {
            const std::string message = !current || current->deleted || (device && device->status == "account_deleted")
                ? "This account was deleted."
                : device && device->status == "removed" ? "This device was removed from your account."
                                                        : "This device was signed out of your account.";
            json::Value error = json::Value::object();
            error.set("error", "signed_out");
            error.set("message", message);
            response = {401, "application/json", json::write(error)};
        } else {
            json::Value out = json::Value::object();
            out.set("changed", true);
            out.set("cursor", cursor);
            response = {200, "application/json", json::write(out)};
        }
        m_turns.answer(w->responder, std::move(response));
    }
}

size_t ItemWaits::waiting() const
{
    size_t n = 0;
    for (const auto &[account, list] : m_waiters)
        n += list.size();
    return n;
}

} // namespace svc
