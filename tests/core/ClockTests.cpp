#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/TrackedTask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using testing_support::drainEvents;

TEST(ManualClock, FiresTimersInDueOrderAtTheirOwnTimes)
{
    ManualClock clock;
    const Date start = clock.now();
    std::vector<std::pair<int, double>> fired;
    clock.schedule(3s, [&] { fired.push_back({3, clock.now().secondsSince(start)}); });
    clock.schedule(1s, [&] {
        fired.push_back({1, clock.now().secondsSince(start)});
        clock.schedule(1s, [&] { fired.push_back({2, clock.now().secondsSince(start)}); });
    });
    const auto cancelled = clock.schedule(2500ms, [&] { fired.push_back({99, 0}); });
    clock.cancel(cancelled);
    clock.advance(2s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, 1.0));
    EXPECT_EQ(fired[1], std::make_pair(2, 2.0));
    clock.advance(5s);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(3, 3.0));
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 7.0);
    EXPECT_EQ(clock.uptime(), Duration(7s));
}

QCoro::Task<int> sleeper(Duration d, TaskHandle handle, int *stage)
{
    *stage = 1;
    co_await sleep(d, handle);
    *stage = 2;
    co_return 7;
}

TEST(Sleep, EndsOnTheManualClock)
{
    ScopedManualClock scoped;
    int stage = 0;
    TaskHandle handle;
    auto task = sleeper(10s, handle, &stage);
    EXPECT_EQ(stage, 1);
    scoped.clock.advance(9s);
    EXPECT_EQ(stage, 1);
    scoped.clock.advance(1s);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(testing_support::wait(std::move(task)), 7);
}

TEST(Sleep, CancellationEndsItAtOnceWithTaskCancelled)
{
    ScopedManualClock scoped;
    int stage = 0;
    TaskHandle handle;
    auto task = sleeper(1000s, handle, &stage);
    handle.cancel();
    drainEvents();
    EXPECT_EQ(stage, 1);
    EXPECT_THROW(testing_support::wait(std::move(task)), TaskCancelled);
    EXPECT_EQ(scoped.clock.pendingTimers(), 0);
}

TEST(Sleep, AbandonedTimersEndTheSleepsThatWaitOnThem)
{
    // On either clock, the sleeps pending end with TaskCancelled.
    ScopedManualClock scoped;
    SystemClock system;
    for (Clock *clock : {static_cast<Clock *>(&scoped.clock), static_cast<Clock *>(&system)}) {
        Clock::setCurrent(clock);
        int stage = 0;
        auto task = sleeper(1000s, TaskHandle(), &stage);
        clock->abandonTimers();
        drainEvents();
        EXPECT_EQ(stage, 1);
        EXPECT_THROW(testing_support::wait(std::move(task)), TaskCancelled);
        EXPECT_FALSE(clock->isClosing());
    }
    Clock::setCurrent(&scoped.clock);
}

// An operation that completes when told to, recording whether it ran to its end.
struct Pending {
    bool finished = false;
};
QCoro::Task<int> slowOperation(Duration d, Pending *state, int value)
{
    co_await sleep(d);
    state->finished = true;
    co_return value;
}

QCoro::Task<int> failingOperation()
{
    co_await sleep(1s);
    throw CoreError::notConnected();
}

TEST(Deadline, TheOperationWinsAndTheTimerIsCancelled)
{
    ScopedManualClock scoped;
    Pending state;
    auto task = withDeadline(5s, slowOperation(1s, &state, 42));
    scoped.clock.advance(1s);
    EXPECT_EQ(testing_support::wait(std::move(task)), 42);
    EXPECT_EQ(scoped.clock.pendingTimers(), 0);
}

TEST(Deadline, TheTimerWinsAndTheLateResultIsDropped)
{
    ScopedManualClock scoped;
    Pending state;
    auto task = withDeadline(5s, slowOperation(60s, &state, 42));
    scoped.clock.advance(5s);
    try {
        testing_support::wait(std::move(task));
        FAIL() << "expected CallTimedOut";
    } catch (const CallTimedOut &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The server didn't answer in time. Check the connection, then try again."));
    }
    // The operation is not cancelled: it runs to its end and its value goes nowhere.
    EXPECT_FALSE(state.finished);
    scoped.clock.advance(55s);
    EXPECT_TRUE(state.finished);
}

TEST(Deadline, TheOperationsErrorPassesThrough)
{
    ScopedManualClock scoped;
    auto task = withDeadline(5s, failingOperation());
    scoped.clock.advance(1s);
    try {
        testing_support::wait(std::move(task));
        FAIL() << "expected CoreError";
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::notConnected);
    }
}

TEST(Deadline, CancellingTheCallerEndsTheWaitButNotTheOperation)
{
    ScopedManualClock scoped;
    Pending state;
    TaskHandle caller;
    auto task = withDeadline(5s, slowOperation(2s, &state, 1), caller);
    caller.cancel();
    drainEvents();
    EXPECT_THROW(testing_support::wait(std::move(task)), TaskCancelled);
    scoped.clock.advance(2s);
    EXPECT_TRUE(state.finished);

    TaskHandle already;
    already.cancel();
    Pending second;
    EXPECT_THROW(testing_support::wait(withDeadline(5s, slowOperation(1s, &second, 1), already)), TaskCancelled);
    scoped.clock.advance(1s);
    EXPECT_TRUE(second.finished);
}

TEST(TaskHandle, CancelCallbacksRunOnceAndCanBeRemoved)
{
    TaskHandle handle;
    int a = 0, b = 0;
    handle.onCancel([&] { ++a; });
    const auto id = handle.onCancel([&] { ++b; });
    handle.removeOnCancel(id);
    handle.cancel();
    handle.cancel();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_THROW(handle.throwIfCancelled(), TaskCancelled);
    int late = 0;
    handle.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}

// The outbox chains its sends: each waits for the one before it, however that one ended.
TEST(TrackedTask, EachOfAChainWaitsForTheOneBeforeItAndAWaitCanBeCancelled)
{
    ScopedManualClock scoped;
    QStringList done;
    std::optional<TrackedTask> last;
    const auto link = [&](QString name, Duration takes, bool fails) {
        const std::optional<TrackedTask> previous = last;
        last = TrackedTask::start("a link", [&done, previous, name, takes, fails](TaskHandle handle) -> QCoro::Task<void> {
            if (previous)
                co_await previous->finished();
            co_await sleep(takes, handle);
            done << name;
            if (fails)
                throw std::runtime_error("refused");
        });
    };
    link(QStringLiteral("a"), 3s, true);
    link(QStringLiteral("b"), 1s, false);
    link(QStringLiteral("c"), 1s, false);
    for (int i = 0; i < 6; ++i) {
        scoped.clock.advance(1s);
        drainEvents();
    }
    EXPECT_EQ(done, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(last->isFinished());
    EXPECT_NO_THROW(testing_support::wait(last->finished())); // at once when it has ended

    const TrackedTask slow = TrackedTask::start("a slow one",
                                                [](TaskHandle handle) -> QCoro::Task<void> { co_await sleep(10s, handle); });
    TaskHandle caller;
    auto waiting = slow.finished(caller);
    caller.cancel();
    EXPECT_THROW(testing_support::wait(std::move(waiting)), TaskCancelled);
    EXPECT_FALSE(slow.isFinished()); // the task itself goes on
    scoped.clock.advance(10s);
    drainEvents();
    EXPECT_TRUE(slow.isFinished());
}

// A chat's window loads its chat under a key: a load that failed (the login was refused) must
// start again for the same chat once something changes, while a running one is left alone.
TEST(KeyedTask, TheSameKeyStartsAgainOnlyOnceTheTaskHasEnded)
{
    ScopedManualClock scoped;
    KeyedTask keyed;
    int started = 0;
    const auto failing = [&](TaskHandle) -> QCoro::Task<void> {
        ++started;
        throw std::runtime_error("refused");
        co_return;
    };
    keyed.restart(QStringLiteral("server/chat"), "a failing load", failing);
    keyed.restart(QStringLiteral("server/chat"), "a failing load", failing);
    EXPECT_EQ(started, 2);

    int stage = 0;
    const auto sleeping = [&](TaskHandle handle) -> QCoro::Task<void> {
        ++started;
        co_await sleeper(10s, handle, &stage);
    };
    keyed.restart(QStringLiteral("server/chat"), "a slow load", sleeping);
    keyed.restart(QStringLiteral("server/chat"), "a slow load", sleeping);
    EXPECT_EQ(started, 3);
    scoped.clock.advance(10s);
    drainEvents();
    EXPECT_EQ(stage, 2);
    keyed.restart(QStringLiteral("server/chat"), "a slow load", sleeping);
    EXPECT_EQ(started, 4);
}

} // namespace

#include "core/Async.h"

#include <optional>
#include <thread>

namespace {

QCoro::Task<int> awaitPromise(Promise<int> p)
{
    co_return co_await p;
}

TEST(Promise, FulfilledFromAnotherThreadResumesOnTheMainThread)
{
    Promise<int> p;
    auto task = awaitPromise(p);
    std::thread worker([p] {
        p.fulfil(5);
        p.fulfil(6);
    });
    worker.join();
    EXPECT_EQ(testing_support::wait(std::move(task)), 5);

    Promise<int> failed;
    failed.failWith(CoreError::notConnected());
    EXPECT_THROW(testing_support::wait(awaitPromise(failed)), CoreError);

    // Everyone awaiting one promise gets its result; none is forgotten.
    Promise<int> shared;
    auto first = awaitPromise(shared);
    auto second = awaitPromise(shared);
    shared.fulfil(7);
    EXPECT_EQ(testing_support::wait(std::move(first)), 7);
    EXPECT_EQ(testing_support::wait(std::move(second)), 7);
}

// A task of an earlier test may still hold timers of that test's clock when the next test
// installs its own. Ending it later touches neither the old clock (gone) nor the new clock's
// timers, whose ids start over.
// Awaits a promise without keeping a copy of it (the task starts at once, so `p` is read in time).
QCoro::Task<int> awaitOnly(const Promise<int> &p)
{
    co_return co_await p;
}

TEST(Clock, WaitsEndWhenTheirClockOrPromiseGoes)
{
    // A sleep on a clock that goes before the time is up ends with TaskCancelled instead of
    // waiting for ever; the deadline of a clock that goes is lifted, and the operation decides.
    int stage = 0;
    std::optional<QCoro::Task<int>> slept;
    std::optional<QCoro::Task<int>> deadline;
    std::optional<Promise<int>> answer(std::in_place);
    {
        ScopedManualClock gone;
        slept.emplace(sleeper(10s, TaskHandle(), &stage));
        deadline.emplace(withDeadline(5s, awaitOnly(*answer)));
    }
    EXPECT_EQ(stage, 1);
    EXPECT_THROW(testing_support::wait(std::move(*slept)), TaskCancelled);

    // The last copy of a promise that goes unsettled breaks it: its waiter ends with
    // TaskCancelled from the event loop, not inside the promise owner's destructor.
    answer.reset();
    EXPECT_FALSE(deadline->isReady());
    drainEvents();
    EXPECT_THROW(testing_support::wait(std::move(*deadline)), TaskCancelled);

    // A copy that outlives the original still settles it.
    std::optional<Promise<int>> first(std::in_place);
    const Promise<int> copy = *first;
    auto waiting = awaitOnly(*first);
    first.reset();
    drainEvents();
    EXPECT_FALSE(waiting.isReady());
    copy.fulfil(4);
    EXPECT_EQ(testing_support::wait(std::move(waiting)), 4);
}

// Makes a promise, hands a copy to `holder` (whoever is to settle it) and awaits its own.
QCoro::Task<int> awaitOwn(std::optional<Promise<int>> &holder)
{
    Promise<int> mine;
    holder = mine;
    co_return co_await std::move(mine);
}

TEST(Promise, AWaiterOnItsOwnPromiseEndsWhenTheSettlerDropsIt)
{
    // The waiter's own copy does not hold the promise open: without the settler's copy it breaks
    // and the waiter ends, instead of staying suspended (and its frame kept) for good.
    std::optional<Promise<int>> holder;
    auto dropped = awaitOwn(holder);
    drainEvents();
    EXPECT_FALSE(dropped.isReady());
    holder.reset();
    drainEvents();
    ASSERT_TRUE(dropped.isReady());
    EXPECT_THROW(testing_support::wait(std::move(dropped)), TaskCancelled);

    auto answered = awaitOwn(holder);
    holder->fulfil(3);
    holder.reset();
    EXPECT_EQ(testing_support::wait(std::move(answered)), 3);
}

TEST(Clock, TimersStayWithTheClockTheyWereMadeOn)
{
    Promise<int> answer;
    TaskHandle sleeping;
    int stage = 0;
    std::optional<QCoro::Task<int>> deadline;
    std::optional<QCoro::Task<int>> slept;
    {
        ScopedManualClock first;
        deadline.emplace(withDeadline(5s, awaitPromise(answer)));
        slept.emplace(sleeper(10s, sleeping, &stage));
    }
    ScopedManualClock second;
    Pending state;
    auto later = withDeadline(60s, slowOperation(1s, &state, 3));

    answer.fulfil(9);
    sleeping.cancel();
    drainEvents();
    EXPECT_EQ(testing_support::wait(std::move(*deadline)), 9);
    EXPECT_THROW(testing_support::wait(std::move(*slept)), TaskCancelled);
    // The new clock's timers are all still there.
    EXPECT_EQ(second.clock.pendingTimers(), 2);
    second.clock.advance(1s);
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(testing_support::wait(std::move(later)), 3);
}

} // namespace

// The platform's timers stand still while the machine is suspended; the uptime that counts suspend
// does not. After a resume, what fell due fires at once and the rest waits only for what is left.
TEST(SystemClock, TimersAreCheckedAgainOnResumeAgainstTheClockThatCountsSuspend)
{
    Duration boot = seconds(1000);
    SystemClock clock([&boot] { return boot; });
    QStringList fired;
    clock.schedule(seconds(60), [&] { fired << QStringLiteral("minute"); });
    clock.schedule(seconds(600), [&] { fired << QStringLiteral("ten minutes"); });
    const quint64 cancelled = clock.schedule(seconds(30), [&] { fired << QStringLiteral("cancelled"); });
    clock.cancel(cancelled);

    boot += seconds(300); // suspended for five minutes
    clock.recheckTimers();
    EXPECT_EQ(fired, QStringList{QStringLiteral("minute")});
    testing_support::drainEvents();
    EXPECT_EQ(fired, QStringList{QStringLiteral("minute")});

    // The ten-minute timer now waits 300 s, not 600 s again: one more resume past its time fires it.
    boot += seconds(301);
    clock.recheckTimers();
    EXPECT_EQ(fired, (QStringList{QStringLiteral("minute"), QStringLiteral("ten minutes")}));
    clock.recheckTimers();
    EXPECT_EQ(fired.size(), 2);
}
