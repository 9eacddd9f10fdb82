#pragma once

// One copy of a file on its way between a server and this computer: its state, the bytes done of
// the total, and the stop flag the copying code reads between stretches.

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

// Shared by the copy and whoever may stop it; set `stopped` only while holding `lock`.
struct TransferProgress {
    std::mutex lock;
    bool stopped = false;

    void stop()
    {
        const std::lock_guard guard(lock);
        stopped = true;
    }
    bool isStopped()
    {
        const std::lock_guard guard(lock);
        return stopped;
    }
};

class Transfer : public QObject {
    Q_OBJECT

    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(qint64 done READ done NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)

public:
    enum class State { running, finished, stopped, failed };
    Q_ENUM(State)

    explicit Transfer(qint64 total, QObject *parent = nullptr)
        : QObject(parent), m_total(std::max<qint64>(0, total)), m_progress(std::make_shared<TransferProgress>())
    {
    }

    State state() const { return m_state; }
    // The failure's text; empty unless failed.
    QString message() const { return m_message; }
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    // done / total; 0 when the total is 0.
    double fraction() const { return m_total > 0 ? double(m_done) / double(m_total) : 0.0; }
    const std::shared_ptr<TransferProgress> &progress() const { return m_progress; }

    void setDone(qint64 done)
    {
        m_done = std::max<qint64>(0, done);
        Q_EMIT changed();
    }
    void finish(State state, QString message = {})
    {
        m_state = state;
        m_message = std::move(message);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    State m_state = State::running;
    QString m_message;
    qint64 m_done = 0;
    qint64 m_total = 0;
    std::shared_ptr<TransferProgress> m_progress;
};
