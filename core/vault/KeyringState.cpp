#include "core/vault/KeyringState.h"

#include <QCoreApplication>
#include <QThread>

KeyringState::KeyringState()
{
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

KeyringState &KeyringState::shared()
{
    // Lives for the whole process: vault calls may still run on other threads at exit.
    static auto *state = new KeyringState;
    return *state;
}

KeyringState::Status KeyringState::status() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

bool KeyringState::heldBack() const
{
    std::lock_guard guard(m_lock);
    return m_heldBack && !(m_sole && *m_sole == std::this_thread::get_id());
}

void KeyringState::answered()
{
    {
        // The thread let through keeps the keyring to itself until its pass is done: a read that
        // found nothing answers without a prompt, and the write after it may still raise one, which
        // no other call's prompt must stack behind.
        std::lock_guard guard(m_lock);
        if (m_sole && *m_sole == std::this_thread::get_id()) {
            const bool changed = m_status != Status::available;
            m_status = Status::available;
            if (changed)
                QMetaObject::invokeMethod(this, &KeyringState::statusChanged, Qt::QueuedConnection);
            return;
        }
    }
    set(Status::available, false);
}

void KeyringState::refused(Status why)
{
    set(why == Status::absent ? Status::absent : Status::locked, true);
}

void KeyringState::tryAgain()
{
    std::lock_guard guard(m_lock);
    m_heldBack = false;
    m_deferred = false;
    m_sole.reset();
}

void KeyringState::letThroughOnlyThisThread()
{
    std::lock_guard guard(m_lock);
    m_heldBack = true;
    m_deferred = false;
    m_sole = std::this_thread::get_id();
}

void KeyringState::deferUntilWindow()
{
    std::lock_guard guard(m_lock);
    m_heldBack = true;
    m_deferred = true;
}

bool KeyringState::deferred() const
{
    std::lock_guard guard(m_lock);
    return m_deferred;
}

void KeyringState::passDone()
{
    std::lock_guard guard(m_lock);
    if (!m_sole || *m_sole != std::this_thread::get_id())
        return;
    m_sole.reset();
    m_heldBack = m_status == Status::locked || m_status == Status::absent;
}

void KeyringState::reset()
{
    set(Status::unknown, false);
}

void KeyringState::set(Status status, bool hold)
{
    bool changed = false;
    {
        std::lock_guard guard(m_lock);
        changed = m_status != status;
        m_status = status;
        m_heldBack = hold;
        m_deferred = false;
        m_sole.reset();
    }
    if (!changed)
        return;
    if (QThread::currentThread() == thread())
        Q_EMIT statusChanged();
    else
        QMetaObject::invokeMethod(this, &KeyringState::statusChanged, Qt::QueuedConnection);
}
