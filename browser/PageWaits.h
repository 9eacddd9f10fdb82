#pragma once

// The small waits around the agent's work in a live page: whether the document finished loading,
// the wait for a new tab's first commit, a time limit around a page operation, where a real click
// lands, and whether typed text reached a field. Timed on the app clock; main thread only.

#include "core/Clock.h"

#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AgentTab;

namespace page_waits {

// The in-page "ready" op's "complete", when it is a Bool; false for anything else or a failure.
QCoro::Task<bool> pageReady(AgentTab &tab);
// The in-page "settled" op with a quiet time of 500 ms and `maxMs` at most (callers keep it
// within 30 seconds), under a limit of a second more: true when the page went quiet, false when
// `maxMs` passed first, none when the page gave no answer. The page counts its quiet from its
// last change, so a page that has been still for longer answers at once.
QCoro::Task<std::optional<bool>> settled(AgentTab &tab, double maxMs);
// Waits, at most 15 seconds, until the page is not loading, has settled and its document is
// ready; true when all that came before the 15 seconds ran out. Looks every 100 ms.
QCoro::Task<bool> waitForLoad(AgentTab &tab);
inline constexpr Duration loadWaitLimit = std::chrono::seconds(15);
// Returns once the tab committed another navigation than `since` counted, shows a problem, or
// 3 seconds passed; looks every 20 ms.
QCoro::Task<void> waitForCommit(AgentTab &tab, int since);
// Runs `operation` as a task of its own and waits for it, at most `limit`, waking as it ends;
// cancels it when it has not finished by then. Whether it finished is not told.
QCoro::Task<void> withTimeLimit(Duration limit, std::function<QCoro::Task<void>(TaskHandle)> operation);
// After an operation: waits while the page loads (at most 15 seconds), then for 300 ms of quiet
// in it (the in-page "settle", 5 seconds at most). After an act (`acted`) the quiet counts from
// now, since its input may reach the page only after this call; otherwise from the page's last
// change, so a still page answers at once. Never fails.
QCoro::Task<void> settle(AgentTab &tab, bool acted);
inline constexpr Duration settleLoadLimit = std::chrono::seconds(15);
// The element measured again where it is (without scrolling) until it holds still: within a
// pixel of the measurement before, or at the tenth measurement, 100 ms apart. An element that
// went or has no size answers the measurement before.
QCoro::Task<std::optional<QJsonObject>> stableRect(AgentTab &tab, QString ref, std::optional<QJsonObject> before);
// The field's value as the in-page "value" gives it; none when it can't be read.
QCoro::Task<std::optional<QString>> fieldValue(AgentTab &tab, QString ref);
// The centre of the described element's frame ({x, y, width, height}) in the tab's view.
std::optional<QPointF> clickPoint(const std::optional<QJsonObject> &element, const AgentTab &tab);
// The field now holds the typed text (trimmed, any case); an empty text matches an empty field.
bool valueHolds(const QString &value, const QString &typed);

} // namespace page_waits
