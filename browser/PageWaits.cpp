/*
 * Runs the agent's page waits as coroutines that poll the tab or call an in-page script by name,
 * with plain checks that judge what came back. waitForLoad() builds on settled() and pageReady(),
 * and settled() in turn runs its script call under withTimeLimit(). stableRect() yields a frame
 * that clickPoint() can turn into a position, and fieldValue() a text that valueHolds() can judge.
 * Script failures end here as none, false or the last known value, while cancellation passes
 * through some waits and is absorbed by others.
 */
#include "browser/PageWaits.h"

#include "browser/AgentTab.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include <functional>
#include <memory>

namespace page_waits {

QCoro::Task<bool> pageReady(AgentTab &tab)
{
    try {
        const QJsonValue result = co_await tab.callScript(QStringLiteral("ready"), QJsonObject());
        const QJsonValue complete = result.toObject().value(QStringLiteral("complete"));
        co_return result.isObject() && complete.isBool() && complete.toBool();
    } catch (const TaskCancelled &) {
        // Cancellation goes on to the caller; caught below, it would read as a page that isn't
        // ready.
        throw;
    } catch (...) {
        co_return false;
    }
}

namespace {
// One "settled" call; its answer is written where the raced caller reads it.
QCoro::Task<void> askSettled(AgentTab *tab, double maxMs, std::shared_ptr<std::optional<bool>> answer)
{
    QJsonObject args;
    args.insert(QStringLiteral("quiet"), 500);
    args.insert(QStringLiteral("max"), maxMs);
    try {
        const QJsonValue result = co_await tab->callScript(QStringLiteral("settled"), args);
        // A reply that is no object leaves the answer none, while an object without a Bool
        // "settled" counts as false.
        if (result.isObject()) {
            const QJsonValue quiet = result.toObject().value(QStringLiteral("settled"));
            *answer = quiet.isBool() && quiet.toBool();
        }
    } catch (const TaskCancelled &) {
        throw;
    } catch (...) {
        *answer = std::nullopt;
    }
}
} // namespace

QCoro::Task<std::optional<bool>> settled(AgentTab &tab, double maxMs)
{
    // Shared because the task can still hold it after the limit has passed. It starts as none,
    // which is what a page that doesn't reply in time leaves behind.
    auto answer = std::make_shared<std::optional<bool>>();
    // The extra second lets the page report its own timeout before this one strikes: 5000 ms asked
    // gives a limit of 6000. The clamp bounds only this limit; the script receives `maxMs` as
    // given.
    const qint64 limitMs = qint64(std::clamp(maxMs, 0.0, 30000.0)) + 1000;
    AgentTab *page = &tab;
    // The operation is made before the call and moved in: GCC 12 destroys a by-value parameter of a
    // coroutine twice when it is converted from a lambda inside the co_await, which released the
    // answer's last reference early (a use after free under AddressSanitizer).
    std::function<QCoro::Task<void>(TaskHandle)> ask = [page, maxMs, answer](TaskHandle) {
        return askSettled(page, maxMs, answer);
    };
    co_await withTimeLimit(std::chrono::milliseconds(limitMs), std::move(ask));
    co_return *answer;
}

QCoro::Task<bool> waitForLoad(AgentTab &tab)
{
    const Duration deadline = Clock::current().uptime() + loadWaitLimit;
    // A pause that ends early counts the same.
    auto pause = []() -> QCoro::Task<void> {
        try {
            co_await sleep(100ms);
        } catch (const TaskCancelled &) {
        }
    };
    for (;;) {
        const Duration now = Clock::current().uptime();
        // pause() swallows cancellation, so closing has to be checked here, or the loop would go
        // on looking until the deadline.
        if (now >= deadline || Clock::current().isClosing())
            co_return false;
        if (tab.isLoading()) {
            co_await pause();
            continue;
        }
        // One call gets no more than the time left, and at most 5 seconds: with 12 seconds left it
        // asks for 5000 ms, with 2 left for 2000.
        const double leftMs = std::chrono::duration<double, std::milli>(deadline - now).count();
        const auto quiet = co_await settled(tab, std::clamp(leftMs, 0.0, 5000.0));
        if (quiet && co_await pageReady(tab))
            co_return true;
        co_await pause();
    }
}

// `since` has to be read before the navigation starts. A commit that came before this call then
// differs already and returns at once, where a count read too late would wait out the 3 seconds. A
// cancelled sleep isn't caught, so cancellation reaches the caller.
QCoro::Task<void> waitForCommit(AgentTab &tab, int since)
{
    const Duration deadline = Clock::current().uptime() + 3s;
    for (;;) {
        if (tab.committed() != since || tab.problem() || Clock::current().uptime() >= deadline)
            co_return;
        co_await sleep(20ms);
    }
}

// An exception from `operation` ends its own task and isn't passed to the caller, who learns of
// results only through what the operation writes, as settled() does with its shared answer.
QCoro::Task<void> withTimeLimit(Duration limit, std::function<QCoro::Task<void>(TaskHandle)> operation)
{
    auto finished = std::make_shared<bool>(false);
    // Cancelled as the operation ends, which ends the wait below at once.
    const TaskHandle ended;
    const TaskHandle task = startTask("a page operation under a time limit",
                                      [operation, finished, ended](TaskHandle handle) -> QCoro::Task<void> {
                                          try {
                                              co_await operation(handle);
                                          } catch (...) {
                                              *finished = true;
                                              // The flag is set before this cancel, because the
                                              // waiter it wakes looks at the flag first. Still
                                              // unset, it would send the waiter back to sleep on a
                                              // handle that is already cancelled.
                                              ended.cancel();
                                              throw;
                                          }
                                          *finished = true;
                                          ended.cancel();
                                      });
    const Duration deadline = Clock::current().uptime() + limit;
    while (!*finished && !Clock::current().isClosing()) {
        // Worked out anew on each round, so a sleep cut short resumes for the remainder only: with
        // a 10 second limit, a wake after 4 leaves 6.
        const Duration left = deadline - Clock::current().uptime();
        if (left <= Duration::zero())
            break;
        try {
            co_await sleep(left, ended);
        } catch (const TaskCancelled &) {
            // The operation ended, the clock is closing, or the sleep was cut short: look again.
        }
    }
    // Reached by timeout and by closing alike. The task is told to stop but not awaited, so it may
    // still be unwinding when the caller goes on.
    if (!*finished)
        task.cancel();
}

QCoro::Task<void> settle(AgentTab &tab, bool acted)
{
    const Duration deadline = Clock::current().uptime() + settleLoadLimit;
    while (tab.isLoading() && Clock::current().uptime() < deadline && !Clock::current().isClosing()) {
        try {
            co_await sleep(100ms);
        } catch (const TaskCancelled &) {
        }
    }
    // Everything is caught, cancellation included, so a page that went away during the act costs a
    // log line and not the act's result.
    try {
        QJsonObject args;
        if (acted)
            args.insert(QStringLiteral("act"), true);
        co_await tab.callScript(QStringLiteral("settle"), args);
    } catch (...) {
        qCDebug(lcBrowser) << "The page didn't answer the settle after an act.";
    }
}

namespace {
// Two measurements of an element within a pixel of each other; a missing number counts as 0.
bool holdsStill(const QJsonObject &now, const std::optional<QJsonObject> &before)
{
    // With no earlier measurement each number is compared with 0, so a first look at an element
    // 120 wide doesn't count as still and a second one follows.
    auto number = [](const std::optional<QJsonObject> &box, const char *key) {
        const QJsonValue v = box ? box->value(QLatin1String(key)) : QJsonValue();
        return v.isDouble() ? v.toDouble() : 0.0;
    };
    // A difference of exactly 1 still passes: x going from 10 to 11 holds, from 10 to 11.5
    // doesn't.
    for (const char *key : {"x", "y", "width", "height"})
        if (std::abs(number(now, key) - number(before, key)) > 1)
            return false;
    return true;
}
} // namespace

QCoro::Task<std::optional<QJsonObject>> stableRect(AgentTab &tab, QString ref, std::optional<QJsonObject> before)
{
    for (int measured = 1;; ++measured) {
        std::optional<QJsonObject> now;
        try {
            QJsonObject where;
            where.insert(QStringLiteral("ref"), ref);
            where.insert(QStringLiteral("scroll"), false);
            const QJsonValue value = co_await tab.callScript(QStringLiteral("rect"), where);
            if (value.isObject())
                now = value.toObject();
        } catch (...) {
            qCDebug(lcBrowser) << "An element's measure failed; the last one stands.";
        }
        // `before` is by now the latest good measurement, or the caller's own when the first call
        // fails, which may be none.
        if (!now)
            co_return before;
        // Each measurement is held against the one just before it, not the first. An element that
        // keeps moving is given up on after ten, with nine pauses or about 0.9 seconds between
        // them, and its last frame is returned.
        if (holdsStill(*now, before) || measured >= 10)
            co_return now;
        try {
            co_await sleep(100ms);
        } catch (const TaskCancelled &) {
        }
        before = now;
    }
}

QCoro::Task<std::optional<QString>> fieldValue(AgentTab &tab, QString ref)
{
    try {
        QJsonObject field;
        field.insert(QStringLiteral("ref"), ref);
        const QJsonValue value = co_await tab.callScript(QStringLiteral("value"), field);
        const QJsonValue text = value.toObject().value(QStringLiteral("value"));
        // An empty string is a value of its own here, so a cleared field stays distinct from one
        // that can't be read.
        if (value.isObject() && text.isString())
            co_return text.toString();
    } catch (...) {
        qCDebug(lcBrowser) << "A field's value can't be read.";
    }
    co_return std::nullopt;
}

std::optional<QPointF> clickPoint(const std::optional<QJsonObject> &element, const AgentTab &tab)
{
    if (!element)
        return std::nullopt;
    // A missing number would read as 0 and move the click elsewhere, so all four must be present.
    for (const char *key : {"x", "y", "width", "height"})
        if (!element->value(QLatin1String(key)).isDouble())
            return std::nullopt;
    const double x = element->value(QStringLiteral("x")).toDouble(), y = element->value(QStringLiteral("y")).toDouble();
    const double w = element->value(QStringLiteral("width")).toDouble(), h = element->value(QStringLiteral("height")).toDouble();
    // A frame at (10, 20) sized 100 by 40 has its centre at (60, 40), which the tab then maps into
    // its view.
    return tab.viewPoint(QPointF(x + w * 0.5, y + h * 0.5));
}

bool valueHolds(const QString &value, const QString &typed)
{
    if (typed.isEmpty())
        return value.isEmpty();
    // Typed text of spaces alone is treated like empty text and matches only an empty field.
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty())
        return value.isEmpty();
    const QLocale locale;
    // Containment, not equality, so text the page adds around the input doesn't matter: " ann "
    // holds in "Dear ANN,".
    return locale.toLower(value).contains(locale.toLower(wanted));
}

} // namespace page_waits
