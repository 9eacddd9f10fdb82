#pragma once

// Writes a download's bytes into its part file on a thread of its own, so the session's I/O
// thread goes on reading the network while the disk takes what came. Bytes are copied into
// batches of about a megabyte; while more than `mostWaiting` bytes wait, `write` waits for the
// disk, which holds back the server through the channel's window. Written batches keep their
// memory for the next ones: a fresh megabyte each time costs the I/O thread a page fault per page.
// Every `syncEvery` bytes written, a thread of its own syncs the file while the writes go on (a
// sync asked for while one runs is left to the next): the sync that makes the finished file whole
// on the disk then waits only for what came since, not for the whole download (a gigabyte took a
// second and more to sync here, after it had come). Syncs of a few megabytes each also keep the
// writes flowing: with one every 64 MB, a gigabyte over loopback came in 1.8-2.1 s, with one every
// 8 MB in 1.5-1.8 s, its last sync 55 ms against 5-15.

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class PartWriter {
public:
    static constexpr qsizetype syncEveryBytes = 8 * 1024 * 1024;

    explicit PartWriter(int fd, qsizetype syncEvery = syncEveryBytes);
    ~PartWriter();
    PartWriter(const PartWriter &) = delete;
    PartWriter &operator=(const PartWriter &) = delete;

    // Any one thread at a time. Returns the errno of a write that failed (then nothing more is
    // written), 0 otherwise.
    int write(quint64 offset, const char *data, qsizetype size);
    // Waits until every byte is in the file (and a sync under way has ended); returns the errno
    // of a failed write or sync, or 0.
    int finish();
    // Drops what waits and ends the thread; the descriptor may be closed after. Idempotent.
    void stop();

    static constexpr qsizetype batchBytes = 1024 * 1024;
    static constexpr qsizetype mostWaiting = 16 * 1024 * 1024;
    // Written batches kept for reuse.
    static constexpr size_t mostSpare = 4;

    // Batches made with fresh memory so far, and syncs done on the way (for tests).
    int batchesAllocated() const;
    int syncsDone() const;

private:
    struct Batch {
        quint64 offset = 0;
        QByteArray bytes;
    };
    void run();
    void hand(std::unique_lock<std::mutex> &lock);
    void syncLoop();

    const int m_fd;
    const qsizetype m_syncEvery;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Batch> m_waiting;
    std::vector<QByteArray> m_spare; // written batches' memory
    int m_allocated = 0;
    qsizetype m_waitingBytes = 0;
    bool m_writing = false;
    bool m_stopping = false;
    int m_error = 0;
    Batch m_filling;           // the writing side's batch, not yet handed over
    qsizetype m_sinceSync = 0; // written since the last sync was asked for
    bool m_syncWanted = false;
    bool m_syncing = false;
    int m_syncs = 0;
    bool m_syncEveryOff = false; // no thread could be had for the syncs
    std::thread m_thread;
    std::thread m_syncer; // begun with the first sync
};
