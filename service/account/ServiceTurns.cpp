#include "service/account/ServiceTurns.h"

#include "service/base/ServiceError.h"

#include <utility>

namespace svc {

ServiceTurns::ServiceTurns(AccountStore &store, Scheduler &scheduler) : m_store(store), m_scheduler(scheduler) {}

ServiceTurns::~ServiceTurns()
{
    if (m_deferral)
        m_deferral->cancel();
}

namespace {

// Takes a turn's answer to learn that its commit came back.
class AfterCommit final : public Responder {
public:
    explicit AfterCommit(std::function<void(bool)> then) : m_then(std::move(then)) {}
    void respond(HttpResponse response) override
    {
        if (auto then = std::exchange(m_then, nullptr))
            then(response.status != ServiceTurns::notKept().status);
    }

private:
    std::function<void(bool)> m_then;
};

} // namespace

HttpResponse ServiceTurns::notKept()
{
    return {503, "application/json",
            R"({"error":"unavailable","message":"The service could not keep this change; try again shortly."})"};
}

void ServiceTurns::afterCommit(std::function<void(bool kept)> then)
{
    answer(std::make_shared<AfterCommit>(std::move(then)), {200, "application/json", {}});
}

void ServiceTurns::answer(std::shared_ptr<Responder> responder, HttpResponse response)
{
    m_answers.emplace_back(std::move(responder), std::move(response));
    flushSoon();
}

void ServiceTurns::answerWait(std::shared_ptr<Responder> responder, HttpResponse response)
{
    response.afterOthers = true;
    m_waitAnswers.emplace_back(std::move(responder), std::move(response));
    flushSoon();
}

void ServiceTurns::flushSoon()
{
    if (m_flushing)
        return;
    m_flushing = true;
    m_scheduler.after(std::chrono::milliseconds(0), [this] { flush(); });
}

void ServiceTurns::run(std::function<void()> work, std::string device, bool changesItems)
{
    // Requests read in one pass of the loop are served together, right after it.
    m_later.push_back({std::move(work), std::move(device), changesItems});
    postServe();
}

void ServiceTurns::postServe()
{
    if (m_servePosted || m_prefetching || !mayServe())
        return;
    m_servePosted = true;
    m_scheduler.post([this] {
        m_servePosted = false;
        serveWaiting();
    });
}

bool ServiceTurns::mayServe() const
{
    return m_store.mayOverlap(m_turns.size());
}

void ServiceTurns::serveWaiting()
{
    if (m_later.empty() || m_prefetching || !mayServe())
        return;
    // The open turn's commit is due and the store takes the next turn while it is out: what came
    // since goes with that next turn, or a steady stream of requests (each read of their devices a
    // round trip) would keep the commit back.
    if (m_flushing && m_turnServed && m_store.mayOverlap(m_turns.size() + 1))
        return;
    // While commits are out, a device whose request one of them served waits for it (its counter
    // and its changes stay in order), and requests of no device wait for all (they may touch
    // anything).
    std::vector<Later> now;
    if (m_turns.empty()) {
        now = std::move(m_later);
        m_later.clear();
    } else {
        // A request of no device waits for every commit out: new turns then wait with it, or a
        // steady stream of them would keep it waiting for good.
        for (const auto &l : m_later)
            if (l.device.empty())
                return;
        std::vector<Later> held;
        for (auto &l : m_later) {
            bool waits = false;
            for (const auto &turn : m_turns)
                waits = waits || turn->devices.count(l.device) > 0;
            (waits ? held : now).push_back(std::move(l));
        }
        m_later = std::move(held);
        if (now.empty())
            return;
    }
    std::vector<std::string> devices, changing;
    for (const auto &l : now)
        if (!l.device.empty()) {
            devices.push_back(l.device);
            if (l.changesItems)
                changing.push_back(l.device);
            m_turnDevices.insert(l.device);
        }
    m_turnServed = true;
    m_prefetching = true;
    auto served = std::make_shared<bool>(false);
    auto serve = [this, served, now = std::make_shared<std::vector<Later>>(std::move(now))] {
        *served = true;
        m_prefetching = false;
        for (auto &l : *now)
            l.work();
        // What waited for the read goes on: the turn's commit, and requests that came meanwhile.
        if (std::exchange(m_flushAfterPrefetch, false))
            flush();
        postServe();
    };
    try {
        m_store.prefetchDevicesThen(m_scheduler, devices, changing, serve);
    } catch (const ServiceError &) {
        // The turn failed; each of its requests is told so.
        if (!*served)
            serve();
    }
}

void ServiceTurns::flush()
{
    m_flushing = false;
    if (m_prefetching) {
        m_flushAfterPrefetch = true;
        return;
    }
    // One commit out at a time: while it is, the open turn takes the requests that come (the store
    // may serve them beside it) and commits once it is back, with one transaction and one wait for
    // the disk for all of them. Commits out at once would each wait for the disk in turn anyway
    // (they number on from each other and announce their changes in commit order), and every one
    // costs the database a turn's work: 8 devices of one account then put 2 at a commit.
    if (!m_turns.empty())
        return; // deliver() flushes the open turn once the commits out are back
    const bool answersNobody = m_answers.empty() && m_waitAnswers.empty();
    // A turn that answers nobody yet (devices that began to wait: its writes are their counters)
    // commits with the next turn, or a moment later: one commit then serves both, and the next
    // turn's answers do not wait behind a commit of its own.
    if (m_turnServed && answersNobody && (!m_turnDeferred || m_deferral)) {
        if (!m_turnDeferred) {
            m_turnDeferred = true;
            m_deferral = m_scheduler.after(std::chrono::milliseconds(deferredCommitMillis), [this] {
                m_deferral.reset();
                flush();
            });
        }
        return; // until its moment has passed
    }
    commitTurn();
}

void ServiceTurns::commitTurn()
{
    if (m_prefetching) {
        m_flushAfterPrefetch = true;
        return;
    }
    m_turnDeferred = false;
    if (m_deferral) {
        m_deferral->cancel();
        m_deferral.reset();
    }
    auto turn = std::make_shared<Turn>();
    turn->answers = std::move(m_answers);
    m_answers.clear();
    turn->waitAnswers = std::move(m_waitAnswers);
    m_waitAnswers.clear();
    turn->devices = std::move(m_turnDevices);
    m_turnDevices.clear();
    turn->failed = m_turnFailed;
    m_turnFailed = false;
    m_turnServed = false;
    m_turns.push_back(turn);
    m_store.commitThen(m_scheduler, [this, turn](bool kept) {
        turn->done = true;
        turn->kept = kept;
        deliver();
    });
    // The store may keep this commit out and take the next turn meanwhile.
    serveWaiting();
}

void ServiceTurns::deliver()
{
    bool any = false;
    while (!m_turns.empty() && m_turns.front()->done) {
        auto turn = std::move(m_turns.front());
        m_turns.pop_front();
        any = true;
        const bool kept = turn->kept && !turn->failed;
        if (!kept) {
            for (auto &later : m_turns)
                later->failed = true;
            m_turnFailed = m_turnFailed || m_turnServed;
        }
        // Writes that were not kept are reported as a failure, never as done.
        const HttpResponse failed = notKept();
        for (auto &[responder, response] : turn->answers)
            m_outbox.emplace_back(std::move(responder), kept ? std::move(response) : failed);
        for (auto &[responder, response] : turn->waitAnswers)
            m_waitOutbox.emplace_back(std::move(responder), kept ? std::move(response) : failed);
    }
    if (!any)
        return;
    // A pass's share leaves now, the rest of a large turn a slice at a time; turns that came back
    // later need not wait behind them: their commits are known too.
    sendSome();
    sendLater();
    serveWaiting();
    // What the open turn gathered while the commits were out is committed now.
    if (!m_answers.empty() || !m_waitAnswers.empty() || m_turnServed)
        flushSoon();
}

void ServiceTurns::sendSome()
{
    for (size_t n = 0; n < requestAnswersPerPass && !m_outbox.empty(); ++n) {
        auto [responder, response] = std::move(m_outbox.front());
        m_outbox.pop_front();
        responder->respond(std::move(response));
    }
    for (size_t n = 0; n < answersPerPass && !m_waitOutbox.empty(); ++n) {
        auto [responder, response] = std::move(m_waitOutbox.front());
        m_waitOutbox.pop_front();
        responder->respond(std::move(response));
    }
}

void ServiceTurns::sendLater()
{
    if ((m_outbox.empty() && m_waitOutbox.empty()) || m_sendPosted)
        return;
    m_sendPosted = true;
    m_scheduler.post([this] {
        m_sendPosted = false;
        sendSome();
        sendLater();
    });
}

} // namespace svc
