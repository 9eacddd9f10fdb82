#include "core/ssh/PartWriter.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

PartWriter::PartWriter(int fd, qsizetype syncEvery) : m_fd(fd), m_syncEvery(syncEvery), m_thread([this] { run(); }) {}

PartWriter::~PartWriter()
{
    stop();
}

void PartWriter::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_waiting.clear();
        m_waitingBytes = 0;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_syncer.joinable())
        m_syncer.join();
}

void PartWriter::hand(std::unique_lock<std::mutex> &lock)
{
    if (m_filling.bytes.isEmpty())
        return;
    m_changed.wait(lock, [this] { return m_stopping || m_error || m_waitingBytes < mostWaiting; });
    if (m_stopping || m_error)
        return;
    m_waitingBytes += m_filling.bytes.size();
    m_waiting.push_back(std::exchange(m_filling, {}));
    m_changed.notify_all();
}

int PartWriter::write(quint64 offset, const char *data, qsizetype size)
{
    std::unique_lock lock(m_lock);
    if (m_error || m_stopping)
        return m_error ? m_error : ECANCELED;
    // Bytes that follow the batch join it; others start a new one.
    if (!m_filling.bytes.isEmpty() && m_filling.offset + quint64(m_filling.bytes.size()) != offset)
        hand(lock);
    if (m_filling.bytes.isEmpty()) {
        m_filling.offset = offset;
        if (m_filling.bytes.capacity() < std::max(batchBytes, size) && !m_spare.empty()) {
            m_filling.bytes = std::move(m_spare.back());
            m_spare.pop_back();
        }
        if (m_filling.bytes.capacity() < std::max(batchBytes, size)) {
            m_filling.bytes.reserve(std::max(batchBytes, size));
            ++m_allocated;
        }
    }
    m_filling.bytes.append(data, size);
    if (m_filling.bytes.size() >= batchBytes)
        hand(lock);
    return m_error;
}

int PartWriter::batchesAllocated() const
{
    std::lock_guard guard(const_cast<std::mutex &>(m_lock));
    return m_allocated;
}

int PartWriter::finish()
{
    std::unique_lock lock(m_lock);
    hand(lock);
    m_changed.wait(lock, [this] { return m_stopping || m_error || (m_waiting.empty() && !m_writing); });
    // The whole file is synced next: a sync not yet begun is not needed, one under way ends first
    // (and may have found the disk failing).
    m_syncWanted = false;
    m_changed.wait(lock, [this] { return !m_syncing; });
    return m_error;
}

int PartWriter::syncsDone() const
{
    std::lock_guard guard(const_cast<std::mutex &>(m_lock));
    return m_syncs;
}

void PartWriter::syncLoop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_syncWanted; });
        if (m_stopping)
            return;
        m_syncWanted = false;
        m_syncing = true;
        lock.unlock();
        const int error = ::fdatasync(m_fd) == 0 ? 0 : errno;
        lock.lock();
        m_syncing = false;
        ++m_syncs;
        // A failed sync is told once per open file: it fails the download here, as the sync at
        // the end would no longer say so.
        if (error && !m_error)
            m_error = error;
        m_changed.notify_all();
    }
}

void PartWriter::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        Batch batch = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_writing = true;
        lock.unlock();
        int error = 0;
        for (qsizetype written = 0; written < batch.bytes.size();) {
            const ssize_t n = ::pwrite(m_fd, batch.bytes.constData() + written, size_t(batch.bytes.size() - written),
                                       off_t(batch.offset + quint64(written)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            written += n;
        }
        lock.lock();
        m_writing = false;
        if (!m_stopping)
            m_waitingBytes -= batch.bytes.size();
        if (!error && !m_stopping && m_syncEvery > 0 && !m_syncEveryOff) {
            m_sinceSync += batch.bytes.size();
            if (m_sinceSync >= m_syncEvery && !m_syncWanted && !m_syncing) {
                m_sinceSync = 0;
                m_syncWanted = true;
                try {
                    if (!m_syncer.joinable())
                        m_syncer = std::thread([this] { syncLoop(); });
                } catch (const std::system_error &) {
                    m_syncWanted = false; // no thread to spare: the sync at the end does it all
                    m_syncEveryOff = true;
                }
            }
        }
        if (m_spare.size() < mostSpare && batch.bytes.capacity() >= batchBytes) {
            batch.bytes.resize(0); // keeps its memory
            m_spare.push_back(std::move(batch.bytes));
        }
        if (error && !m_error)
            m_error = error;
        m_changed.notify_all();
    }
}
