/*
 * Passes files from the reader to the I/O thread through one bounded queue under one mutex. A
 * single condition variable serves both sides, the reader waiting for room in `queue` and the I/O
 * thread for work in `waitForMore`, so a change wakes all waiters and each rechecks its own
 * condition.
 */
#include "core/ssh/PushStream.h"

#include <chrono>

PushStream::PushStream(bool replace, quint64 queuedBytes, qsizetype queuedFiles)
    : m_replace(replace), m_queuedBytesLimit(queuedBytes), m_queuedFilesLimit(queuedFiles)
{}

bool PushStream::add(FilePush file, QString source, QString into)
{
    const quint64 size = quint64(file.bytes.size());
    return queue(Queued{0, std::move(file), std::move(source), std::move(into), false}, size);
}

bool PushStream::addFolder(QString path, quint32 mode, QString into)
{
    return queue(Queued{0, FilePush{QString(), std::move(path), QByteArray(), mode}, QString(), std::move(into), true}, 0);
}

bool PushStream::queue(Queued item, quint64 size)
{
    std::unique_lock lock(m_mutex);
    // One file always fits in an empty queue, however large.
    m_changed.wait(lock, [&] {
        // With the default 64 MB limit, a 100 MB file waits until the queue is empty, then goes in
        // alone.
        return m_stopped || m_queue.empty()
            || (m_queuedBytes + size <= m_queuedBytesLimit && qsizetype(m_queue.size()) < m_queuedFilesLimit);
    });
    if (m_stopped)
        return false;
    // Numbered only once accepted, so indexes follow the queue's order without gaps.
    item.index = m_added++;
    m_queue.push_back(std::move(item));
    m_queuedBytes += size;
    m_changed.notify_all();
    return true;
}

void PushStream::end()
{
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void PushStream::stop()
{
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

bool PushStream::stopped() const
{
    const std::lock_guard lock(m_mutex);
    return m_stopped;
}

std::optional<PushStream::Queued> PushStream::take(quint64 bytesLeft, bool any)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped || m_queue.empty())
        return std::nullopt;
    // Only the front is considered: when it must wait, so does everything behind it, which keeps
    // the order of adding.
    const Queued &front = m_queue.front();
    if (!front.into.isEmpty() && foldersMaking.contains(front.into))
        return std::nullopt;
    // Read now, since `front` is gone after `pop_front`.
    const quint64 size = quint64(front.file.bytes.size());
    if (!any && size > bytesLeft)
        return std::nullopt;
    Queued next = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= size;
    m_changed.notify_all();
    return next;
}

void PushStream::waitForMore(int ms)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopped || m_ended || !m_queue.empty(); });
}

bool PushStream::drained() const
{
    const std::lock_guard lock(m_mutex);
    return m_stopped || (m_ended && m_queue.empty());
}
