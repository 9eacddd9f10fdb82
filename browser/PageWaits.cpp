#include "browser/PageWaits.h"

#include "browser/AgentTab.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"

#include <QLocale>

#include <memory>

namespace page_waits {

QCoro::Task<bool> pageReady(AgentTab &tab)
{
    try {
        const QJsonValue result = co_await tab.callScript(QStringLiteral("ready"), QJsonObject());
        const QJsonValue complete = result.toObject().value(QStringLiteral("complete"));
        co_return result.isObject() && complete.isBool() && complete.toBool();
    } catch (const TaskCancelled &) {
        throw;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> waitForCommit(AgentTab &tab, int since)
{
    const Duration deadline = Clock::current().uptime() + 3s;
    for (;;) {
        if (tab.committed() != since || tab.problem() || Clock::current().uptime() >= deadline)
            co_return;
        co_await sleep(20ms);
    }
}

QCoro::Task<void> withTimeLimit(Duration limit, std::function<QCoro::Task<void>(TaskHandle)> operation)
{
    auto finished = std::make_shared<bool>(false);
    const TaskHandle task = startTask("a page operation under a time limit", [operation, finished](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await operation(handle);
        } catch (...) {
            *finished = true;
            throw;
        }
        *finished = true;
    });
    const Duration deadline = Clock::current().uptime() + limit;
    while (!*finished && Clock::current().uptime() < deadline) {
        try {
            co_await sleep(100ms);
        } catch (const TaskCancelled &) {
            // A pause that ends early only brings the next look forward.
            if (Clock::current().isClosing())
                break;
        }
    }
    if (!*finished)
        task.cancel();
}

std::optional<QPointF> clickPoint(const std::optional<QJsonObject> &element, const AgentTab &tab)
{
    if (!element)
        return std::nullopt;
    for (const char *key : {"x", "y", "width", "height"})
        if (!element->value(QLatin1String(key)).isDouble())
            return std::nullopt;
    const double x = element->value(QStringLiteral("x")).toDouble(), y = element->value(QStringLiteral("y")).toDouble();
    const double w = element->value(QStringLiteral("width")).toDouble(), h = element->value(QStringLiteral("height")).toDouble();
    return tab.viewPoint(QPointF(x + w * 0.5, y + h * 0.5));
}

bool valueHolds(const QString &value, const QString &typed)
{
    if (typed.isEmpty())
        return value.isEmpty();
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty())
        return value.isEmpty();
    const QLocale locale;
    return locale.toLower(value).contains(locale.toLower(wanted));
}

} // namespace page_waits
