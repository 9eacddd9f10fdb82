#pragma once

// The small files of a folder upload on their way to a server as they are read: a reader on a
// thread of its own adds them, and the channel's I/O thread takes them a stretch at a time (see
// SftpChannel::pushStep), keeping files in flight from one stretch to the next, so the server
// works on files without a pause between stretches and no stretch waits out its last files'
// round trips. The queue holds a bounded amount: a reader far ahead waits for room.
//
// Folders go the same way, each before what it holds: an item waits for the folder it goes into
// when that folder is on its way too, so a tree's levels need not wait for each other.
//
// What the I/O thread keeps of each file in flight lives here too, touched only by that thread.

#include "core/ssh/CreationModes.h"
#include "core/ssh/FileBatches.h"

#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

class PushStream {
public:
    // A file the server has whole (or that failed, and left no part file behind).
    struct Done {
        qsizetype index = 0; // in the order the files were added
        QString source;      // what the file was copied from, for the progress shown
        quint64 bytes = 0;
        std::optional<CoreError> failure;
        bool folder = false;
    };
    // What a stretch brought: the files done in it, and whether the stream has ended (every file
    // added is done, or one failed or the stream was stopped, and none is in flight).
    struct Step {
        QList<Done> done;
        bool finished = false;
    };

    // How long a stretch runs: the session's other calls wait at most about this long.
    static constexpr qint64 stretchMs = 250;

    explicit PushStream(bool replace, quint64 queuedBytes = 64 * 1024 * 1024, qsizetype queuedFiles = 16384);

    bool replace() const { return m_replace; }

    // ---- the reader, any thread ----
    // Queues a file, waiting while the queue is full; false once the stream has stopped. `into`
    // names the folder it goes into when that folder was added to the stream too.
    bool add(FilePush file, QString source, QString into = {});
    // Queues a folder to make (with `mode`; one there already as a folder is fine).
    bool addFolder(QString path, quint32 mode, QString into = {});
    // Nothing more comes.
    void end();
    // No more files start (those in flight finish); a reader waiting for room is let go.
    void stop();
    bool stopped() const;

    // ---- the I/O thread ----
    struct Queued {
        qsizetype index = 0;
        FilePush file; // a folder's path is its target, its part empty
        QString source;
        QString into;
        bool folder = false;
    };
    // The next file queued, when there is one, it fits in `bytesLeft` (or `any`), and the folder
    // it goes into is not still on its way.
    std::optional<Queued> take(quint64 bytesLeft, bool any);
    // Waits up to `ms` for a file or the end.
    void waitForMore(int ms);
    // Ended, and every file added taken.
    bool drained() const;

    // A file in flight: its names, size and where it came from (its bytes go once they are sent).
    struct InFlight {
        FilePush file;
        QString source;
        quint64 bytes = 0;
        std::optional<CoreError> failure;
        bool folder = false;
    };
    std::unordered_map<qsizetype, InFlight> inFlight;
    QSet<QString> foldersMaking; // asked for and not yet answered
    CreationModes creation;      // whether a file's mode comes through its creation whole
    int holding = 0;             // files holding one of the server's handles (of the channel's own lane)
    qsizetype started = 0;       // files and folders started
    qsizetype startedOnLane = 0; // of them, on the second lane
    quint64 bytesInFlight = 0;
    bool running = false; // a stretch is running: files may start
    QList<Done> done;     // since the last stretch ended

private:
    bool queue(Queued item, quint64 size);

    const bool m_replace;
    const quint64 m_queuedBytesLimit;
    const qsizetype m_queuedFilesLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_queue;
    quint64 m_queuedBytes = 0;
    qsizetype m_added = 0;
    bool m_ended = false;
    bool m_stopped = false;
};
