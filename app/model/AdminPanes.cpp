#include "app/model/AdminPanes.h"

#include "core/Errors.h"
#include "core/Log.h"

#include <algorithm>
#include <utility>

AdminPanes::~AdminPanes()
{
    if (m_idle)
        m_idle->cancel();
}

void AdminPanes::add(QObject *pane, Leave leave)
{
    if (!pane)
        return;
    remove(pane);
    m_panes.append({QPointer<QObject>(pane), std::move(leave)});
    restartIdleWait();
}

void AdminPanes::remove(QObject *pane)
{
    m_panes.removeIf([pane](const Entry &entry) { return !entry.pane || entry.pane == pane; });
    if (m_panes.isEmpty() && m_idle) {
        m_idle->cancel();
        m_idle.reset();
    }
}

void AdminPanes::noteUse(QObject *pane)
{
    if (contains(pane))
        restartIdleWait();
}

int AdminPanes::count() const
{
    return int(std::count_if(m_panes.begin(), m_panes.end(), [](const Entry &entry) { return !entry.pane.isNull(); }));
}

bool AdminPanes::contains(QObject *pane) const
{
    return pane && std::any_of(m_panes.begin(), m_panes.end(), [pane](const Entry &entry) { return entry.pane == pane; });
}

void AdminPanes::dropAll()
{
    // A pane leaving may remove itself (or others) from the list: work on a snapshot.
    const QList<Entry> snapshot = std::exchange(m_panes, {});
    if (m_idle) {
        m_idle->cancel();
        m_idle.reset();
    }
    for (const Entry &entry : snapshot)
        if (entry.pane && entry.leave)
            entry.leave(true);
}

void AdminPanes::restartIdleWait()
{
    if (m_idle)
        m_idle->cancel();
    // Going away cancels the wait, so the task never reaches a gone object.
    const Duration wait = idleAfter;
    m_idle = startTask("dropping unused administrator access", [this, wait](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(wait, handle);
        } catch (const TaskCancelled &) {
            // Used again, dropped, or this object went: nothing to do.
            co_return;
        }
        if (handle.isCancelled())
            co_return;
        qCInfo(lcFiles, "administrator access went unused: every pane leaves it");
        dropAll();
    });
}
