#pragma once

// A server folder on its way to this computer: the channel's I/O thread lists the tree's folders
// and reads its small files in one stream of requests, a stretch at a time (see
// SftpChannel::pullStep), so the files of the folders listed first come while deeper folders are
// still being listed, and files and listings stay in flight from one stretch to the next: no
// level of folders and no batch of files waits out its last round trips. Each stretch hands back
// what it found since the last one (folders before what they hold), what it left out, and the
// small files it read whole; the caller saves those while the next stretch runs. What a stretch
// has read and not yet handed back is bounded: once it holds that much no more files start.
//
// What the I/O thread keeps between stretches lives here too, touched only by that thread; only
// `stop` may come from elsewhere.

#include "core/Errors.h"
#include "core/ssh/FileEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <optional>

class PullStream {
public:
    // An item of the tree, by its path below the stream's root ("" for the root itself). A link
    // to a file is found as that file; links to folders are left out, so no loop can be walked.
    struct Found {
        QString relative;
        bool folder = false;
        quint64 size = 0;
        std::optional<quint32> mode;
    };
    // A small file read whole: the index of its item among everything found (in the order found).
    // `changed`: its size was not the listed one, and it is to be read the ordinary way.
    struct Read {
        qsizetype found = 0;
        QByteArray bytes;
        bool changed = false;
    };
    struct Step {
        QList<Found> found;  // in the order found, after those of earlier stretches
        QStringList skipped; // server paths left out: neither file nor folder, or a broken link
        QList<Read> read;
        std::optional<CoreError> failure; // the first; nothing more starts after it
        // Nothing is in flight and nothing more comes (every item found is handed back and every
        // small file read, or the stream failed or was stopped).
        bool finished = false;
    };

    // How long a stretch runs: the session's other calls wait at most about this long, and what a
    // stretch read waits at most about this long before the disk may take it.
    static constexpr qint64 stretchMs = 100;

    // `root` is the server folder (mode `rootMode`); files up to `smallFile` bytes are read whole,
    // larger ones only found. A stretch ends early once it has read `heldBytes`.
    PullStream(QString root, std::optional<quint32> rootMode, quint64 smallFile, quint64 heldBytes = 32 * 1024 * 1024);

    const QString &root() const { return m_root; }
    quint64 smallFile() const { return m_smallFile; }
    quint64 heldBytes() const { return m_heldBytes; }

    // No more folders or files start; those in flight end. Any thread.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }

    // ---- the I/O thread ----
    // An entry of the folder found as item `folder` (links carry what they lead to). Returns the
    // new item's index, or -1 when it is left out.
    qsizetype add(qsizetype folder, const FileEntry &entry);
    void fail(CoreError error);
    // Nothing more to start: every folder found is listed and every small file asked for, or the
    // stream stopped or failed.
    bool drained() const;
    bool idle() const { return holding == 0 && following == 0; }
    // What this stretch brings, and whether the stream has ended.
    Step take();

    const Found &item(qsizetype index) const { return m_found[size_t(index)]; }
    QString serverPath(qsizetype index) const;

    std::deque<qsizetype> foldersToList; // items waiting for their listings
    std::deque<qsizetype> filesToRead;   // small files waiting to be read
    int holding = 0;                     // folders and files holding one of the server's handles
    int following = 0;                   // links whose ends are being asked for
    int reading = 0;                     // files holding a handle
    quint64 bytesInFlight = 0;           // of files being read
    quint64 readBytes = 0;               // read in this stretch
    QList<Read> read;                    // since the last stretch ended
    bool running = false;                // a stretch is running: folders and files may start

private:
    const QString m_root;
    const quint64 m_smallFile;
    const quint64 m_heldBytes;
    std::atomic<bool> m_stopped = false;
    std::deque<Found> m_found;
    size_t m_handed = 0;
    QStringList m_skipped;
    std::optional<CoreError> m_failure;
    bool m_failureTold = false;
};
