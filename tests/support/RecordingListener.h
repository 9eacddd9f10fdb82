#pragma once

#include "core/daemon/DaemonSessionProtocol.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <vector>

namespace testing_support {
// A DaemonListener that records what a daemon session tells it, from whatever thread it is
// called on.
class RecordingListener final : public DaemonListener {
public:
    struct Entry {
        QString kind; // "event", "notification", "disconnected"
        QString a;    // event JSON, method, reason
        QString b;    // notification params
        bool onMainThread;
    };

    void event(QString json) override { add({"event", json, {}, onMain()}); }
    void notification(QString method, QString params) override { add({"notification", method, params, onMain()}); }
    void disconnected(QString reason) override { add({"disconnected", reason, {}, onMain()}); }

    std::vector<Entry> entries() const
    {
        std::lock_guard guard(m_lock);
        return m_entries;
    }
    size_t count() const { return entries().size(); }
    bool disconnectedYet() const
    {
        const auto all = entries();
        return !all.empty() && all.back().kind == "disconnected";
    }

private:
    static bool onMain() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    void add(Entry e)
    {
        std::lock_guard guard(m_lock);
        m_entries.push_back(std::move(e));
    }
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
} // namespace testing_support
