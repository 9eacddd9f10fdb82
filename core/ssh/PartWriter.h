#pragma once

// Writes a download's bytes into its part file on a thread of its own, so the session's I/O
// thread goes on reading the network while the disk takes what came. Bytes are copied into
// batches of about a megabyte; while more than `mostWaiting` bytes wait, `write` waits for the
// disk, which holds back the server through the channel's window. Written batches keep their
// memory for the next ones: a fresh megabyte each time costs the I/O thread a page fault per page.

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class PartWriter {
public:
    explicit PartWriter(int fd);
    ~PartWriter();
    PartWriter(const PartWriter &) = delete;
    PartWriter &operator=(const PartWriter &) = delete;

    // Any one thread at a time. Returns the errno of a write that failed (then nothing more is
    // written), 0 otherwise.
    int write(quint64 offset, const char *data, qsizetype size);
    // Waits until every byte is in the file; returns the errno of a failed write, or 0.
    int finish();
    // Drops what waits and ends the thread; the descriptor may be closed after. Idempotent.
    void stop();

    static constexpr qsizetype batchBytes = 1024 * 1024;
    static constexpr qsizetype mostWaiting = 16 * 1024 * 1024;
    // Written batches kept for reuse.
    static constexpr size_t mostSpare = 4;

    // Batches made with fresh memory so far (for tests).
    int batchesAllocated() const;

private:
    struct Batch {
        quint64 offset = 0;
        QByteArray bytes;
    };
    void run();
    void hand(std::unique_lock<std::mutex> &lock);

    const int m_fd;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Batch> m_waiting;
    std::vector<QByteArray> m_spare; // written batches' memory
    int m_allocated = 0;
    qsizetype m_waitingBytes = 0;
    bool m_writing = false;
    bool m_stopping = false;
    int m_error = 0;
    Batch m_filling; // the writing side's batch, not yet handed over
    std::thread m_thread;
};
