#pragma once

// The loop's turns of the account logic: the requests read in one pass of the loop are served
// together, their writes committed once, and their answers given only once that commit came back,
// in the order of the turns.

#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "service/storage/AccountStore.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace svc {

class ServiceTurns {
public:
    ServiceTurns(AccountStore &store, Scheduler &scheduler);
    ~ServiceTurns();

    // Gives an answer once the writes of the loop's turn are committed: one commit serves every
    // request of the turn, and nobody hears of a write a crash could still take back.
    void answer(std::shared_ptr<Responder> responder, HttpResponse response);
    // As answer(), for a device's wait (told of a change, or that its time is up): those leave a
    // slice at a time after the answers to other requests of the turns that came back, so that a
    // herd of them never keeps another device's answer back.
    void answerWait(std::shared_ptr<Responder> responder, HttpResponse response);
    // Runs a request's work now, or, while the database keeps the last turn's writes, right after:
    // requests that came meanwhile then share one transaction and one commit, and the devices
    // that signed them (`device`, empty for none) are read for them at once; `changesItems`: the
    // request puts or deletes an item (its account is taken for numbering with them).
    void run(std::function<void()> work, std::string device = {}, bool changesItems = false);
    // Commits the turn's writes soon, though it answers nobody yet.
    void flushSoon();
    // Runs `then` once the open turn's commit came back, with whether its writes were kept, in
    // the order of the turn's answers.
    void afterCommit(std::function<void(bool kept)> then);
    // The answer to a request whose writes were not kept.
    static HttpResponse notKept();

private:
    void flush();
    // Serves the requests that came since the last turn, as far as the commits still out allow.
    void serveWaiting();
    // Whether a turn may serve requests now, with the commits out.
    bool mayServe() const;
    void commitTurn();
    // Answers the turns whose commits came back, oldest first.
    void deliver();
    // Gives the answers left of turns that came back, a slice per pass of the loop.
    void sendLater();

    AccountStore &m_store;
    Scheduler &m_scheduler;
    std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> m_answers;
    bool m_flushing = false;
    // Turns whose commits are out, oldest first (one at a time: meanwhile the open turn serves
    // requests where the store allows, and commits once it is back). A turn's answers leave only
    // after those of every turn before it, and a turn that failed fails those that were served
    // while it was out: they may have built on its writes.
    struct Turn {
        std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> answers;
        std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> waitAnswers;
        std::set<std::string> devices; // the devices whose requests it served
        bool done = false;
        bool kept = false;
        bool failed = false; // a turn before it was not kept
    };
    std::deque<std::shared_ptr<Turn>> m_turns;
    // The answers of turns that came back not yet given: a turn that answers thousands of waiting
    // devices at once gives them a slice at a time, so that the loop serves other requests (and
    // gives the answers of later turns) in between. Answers to requests other than waits go first,
    // many in a pass: each stands for a request the loop served already.
    std::deque<std::pair<std::shared_ptr<Responder>, HttpResponse>> m_outbox;
    std::deque<std::pair<std::shared_ptr<Responder>, HttpResponse>> m_waitOutbox;
    std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> m_waitAnswers; // the open turn's
    bool m_sendPosted = false;
    static constexpr size_t answersPerPass = 16;
    static constexpr size_t requestAnswersPerPass = 256;
    // Gives a pass's share of the answers waiting in the outboxes.
    void sendSome();
    // The open turn: the devices it served, and whether a turn out failed meanwhile.
    std::set<std::string> m_turnDevices;
    bool m_turnServed = false;
    bool m_turnFailed = false;
    // The open turn answers nobody yet and waits for the next one to commit with it.
    bool m_turnDeferred = false;
    std::shared_ptr<Timer> m_deferral;
    static constexpr int64_t deferredCommitMillis = 20;
    struct Later {
        std::function<void()> work;
        std::string device;
        bool changesItems = false;
    };
    std::vector<Later> m_later;
    bool m_servePosted = false;
    // The turn's devices are being read (off the loop, where the store can): its requests are
    // served once they are, and nothing commits meanwhile.
    bool m_prefetching = false;
    bool m_flushAfterPrefetch = false;
    void postServe();
};

} // namespace svc
