#pragma once

// One SFTP channel of a session, kept open for a file browser: it lives on the session's I/O
// thread as a job (so it goes before its session does) and every call below runs there, with the
// session blocking for the length of the call. Open files are kept by number between calls, with
// the reads a download keeps in flight, so a long copy moves in stretches and the session's other
// channels run between them. Reads go through SftpReads: the channel's bytes reach it through a
// callback while its reads are in flight, and reach libssh's own SFTP calls otherwise, so every
// other call first waits for the reads in flight to come back. Writes are kept in flight the same
// way through libssh's asynchronous writes, and come back before reads start. A folder copy's
// small files, its folders and their listings go through SftpBatch instead: many requests of many
// files in flight at once, answered through callbacks while the batch runs. Each long operation
// over the batch is a job of its own, with its own progress and failure, that the calls below
// hand over to: SftpPull and SftpPush (a folder's tree pulled or pushed), SftpTreeRemoval,
// SftpTreeListing and SftpFolderListing, SftpFolderMaking, SftpFileFetch (small files read
// whole), SftpLookups (paths looked at together); SftpPathCalls holds the calls on one path.

#include "core/ssh/FileBatches.h"
#include "core/ssh/FileEntry.h"
#include "core/ssh/PullStream.h"
#include "core/ssh/PushStream.h"
#include "core/ssh/SftpBatch.h"
#include "core/ssh/SftpLane.h"
#include "core/ssh/SftpReads.h"
#include "core/ssh/SftpWriteLane.h"
#include "core/ssh/SshIo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <libssh/callbacks.h>
#include <libssh/sftp.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class SftpChannel final : public IoJob {
public:
    ~SftpChannel() override;

    // Opens the channel; throws CoreError. I/O thread.
    static std::shared_ptr<SftpChannel> open(SshIo &io);

    // A closing channel is freed here, on the I/O thread: whoever lets go of it last (a group of
    // calls the browser started may end on the main thread) then frees nothing of libssh's.
    bool step(SshIo &) override;
    void abort(const QString &) override { release(); }
    // The browser went: the channel closes at the next step.
    void close() { m_closing = true; }

    // ---- I/O thread, session blocking ----
    QList<FileEntry> list(const QString &path);
    // The same, handed to `batch` a piece at a time as the server sends them (at most
    // `listBatch` entries each), so a long folder can be shown before it has all come.
    void list(const QString &path, const std::function<void(QList<FileEntry>)> &batch);
    static constexpr int listBatch = 100;
    // Reads of one folder's names kept in flight at most, and at first for a folder shown or copied.
    static constexpr int mostReadsAhead = 256;
    static constexpr int firstReadsAhead = 8;
    // What is at the path: the link itself (kind link) with the size and folder flag of what it
    // leads to. Throws when nothing is there.
    FileEntry entry(const QString &path);
    bool exists(const QString &path);
    // Whether something is at each path (a link is not followed), asked together; a path the
    // server says nothing about (it may not be looked at) counts as nothing there.
    QList<bool> exist(const QStringList &paths);
    // What is at the path itself (a link is not followed), or none.
    std::optional<FileEntry> find(const QString &path);
    QString home();
    void makeFolder(const QString &path, quint32 mode = 0755);
    // A file, or a folder with all it holds (links are removed, never followed).
    void remove(const QString &path);
    // The same for each path, all together. Throws the first failure, with `failedAt` (when
    // given) set to the index of the path it came under; of paths that can't be looked at, those
    // before the first go.
    void remove(const QStringList &paths, qsizetype *failedAt = nullptr);
    // Refuses when something is at `to` already.
    void rename(const QString &from, const QString &to);
    // Moves a part file over `to`: replacing what is there, or refusing when something is.
    void commit(const QString &part, const QString &to, bool replace);
    void probe(const QString &path);
    void setPermissions(const QString &path, quint32 mode);
    void setGroup(const QString &path, quint32 gid);

    // Files kept open between calls.
    int openRead(const QString &path);
    // A new file that must not exist yet (a part file); its errors name `shown` (the file the
    // person copies) when given.
    int createNew(const QString &path, quint32 mode, const QString &shown = {});
    void closeFile(int handle);
    // Reads on from where the last call stopped, keeping reads in flight, until about `stretch`
    // bytes have come; each piece goes to `sink` with its offset. False once the whole file has
    // come.
    bool readStretch(int handle, qint64 stretch,
                     const std::function<void(quint64 offset, const char *data, qsizetype size)> &sink);
    // Sends the bytes as write requests kept in flight (up to `writeBytesInFlight`), answered
    // while more go out: a failure comes back from a later write or from closing the file, which
    // waits for every answer.
    void write(int handle, quint64 offset, const char *data, qsizetype size);
    quint64 writeBytesInFlight() const { return m_writeLimit; }
    // Bytes written by a second channel (see `laneAfterBytes`), from the start.
    quint64 bytesWrittenByLane() const { return m_bytesByLane; }

    // ---- Many small files at once (folder copies) ----
    // Files open on the server together, sized from the link's round trip, within what the
    // server says it keeps open (files written go on to their renames without one, so more of
    // them are in flight).
    int filesInFlight() const { return m_filesInFlight; }
    // The most bytes of files in flight together.
    static constexpr quint64 batchBytesInFlight = 16 * 1024 * 1024;

    // Whole files read at once: opened, read to their listed size and closed without waiting
    // between. A file whose size is not the listed one comes back `changed` (to be read the
    // ordinary way); after the first failure no more files are started.
    using Fetch = FileFetch;
    using Fetched = FileFetched;
    QList<Fetched> fetchFiles(const QList<Fetch> &files);
    // What is at each path, looked at together: as `entry` says it when `followLinks` (links carry
    // the size and mode of what they lead to), else as `find` does. Nothing there is neither an
    // entry nor a failure.
    QList<EntryFound> entries(const QStringList &paths, bool followLinks);
    // Whole files written at once, each into its part file, given its mode and then its name.
    // A file that fails leaves no part file; after the first failure no more files are started.
    using Push = FilePush;
    using Pushed = FilePushed;
    QList<Pushed> pushFiles(const QList<Push> &files, bool replace);
    // The same for files read as they go: one stretch of about `stretchMs` (or until the stream
    // ends, when negative), leaving the files in flight at its end in flight for the next.
    PushStream::Step pushStep(const std::shared_ptr<PushStream> &stream, qint64 stretchMs);
    // A stretch of a folder's tree listed and its small files read (see PullStream): about
    // `stretchMs`, leaving what is in flight at its end in flight for the next.
    PullStream::Step pullStep(const std::shared_ptr<PullStream> &stream, qint64 stretchMs);
    // Makes the folders, all at once (give them a level at a time: parents before children). One
    // already there as a folder is fine. Throws the first failure.
    void makeFolders(const QList<std::pair<QString, quint32>> &folders);
    // The entries of each folder, listed together; links are followed as `list` follows them and
    // carry the size and mode of what they lead to (a copy takes those, never the link's 0777).
    // Throws the first failure.
    QList<QList<FileEntry>> listFolders(const QStringList &folders);

    // ---- For the channel's jobs (a folder pulled or pushed, a tree removed or listed, ...) ----
    // Each sends its requests by the channel's batch and takes their answers while it runs.
    SftpBatch &batch() { return m_batch; }
    // Waits for what the channel's other calls leave in flight (reads, writes), but not for the
    // batch's own requests answered to no one (closes of folders read).
    void beginBatch();
    // Sends the batch's requests and takes their answers until none is in flight, or until
    // `finished` says that those still in flight are answered to no one; a failure leaves the
    // rest answered to no one.
    void runBatch(const std::function<bool()> &finished = {});
    // Sends what the batch has to send: false when it has nothing. Throws when the session has ended.
    bool sendBatch();
    // Lets the session read what comes, once; throws when it has ended, or when the server has
    // sent nothing for too long while requests wait.
    void pump();
    // A wait that is not the server's (for the disk, say): the server's quiet counts from now.
    void quietFromNow() { m_quietSince = 0; }
    // The longest read, and write, the server takes in one request.
    uint32_t readChunk() const;
    uint32_t writeChunk() const;
    // Whether the server renames over a file that is there (OpenSSH's extension).
    bool renamesOver() const;
    // Removes a file, and says nothing when it can't (a part file a failure leaves).
    void removeQuietly(const QString &path);
    // The second lane while `stream` runs: opened when it has had enough files, moved on while it
    // opens, let go when the stream ends (or a later stream finds it idle).
    static constexpr qsizetype laneAfterFiles = 256;
    void tendLane(const std::shared_ptr<PushStream> &stream);
    SftpLane *laneFor(const std::shared_ptr<PushStream> &stream) const;
    // Lets the lane go when it is `stream`'s.
    void dropLaneOf(const std::shared_ptr<PushStream> &stream);

    // ---- For the channel's calls of one path at a time (SftpPathCalls) ----
    // The session for one of libssh's SFTP calls, once nothing is in flight.
    sftp_session sftp();
    // The same, for a call right after one that took `sftp()` (nothing can have gone out since).
    sftp_session sftpNow() const { return m_sftp; }
    // Throws the error of libssh's last failed call on `path`.
    [[noreturn]] void fail(const QString &path, bool changing) const;
    // After a failed request that makes or renames `path`: says so when its name or the path is
    // longer than servers take.
    void failIfTooLong(const QString &path) const;

private:
    SftpChannel() = default;
    void release();
    [[noreturn]] void failWith(int code, const QString &detail, const QString &path, bool changing) const;
    // Throws unless a file is at the path (a link is followed): what a read opens.
    void requireRegularFile(const QString &path);

    struct WriteFailure {
        int code = 0;
        QString detail;
    };
    struct OpenFile {
        sftp_file file = nullptr;
        QString path;
        QString shown; // what errors name: the person's file for a part file
        struct Write {
            sftp_aio aio = nullptr;
            quint64 length = 0;
        };
        std::deque<Write> writes; // in the order they went out
        quint64 bytesWriting = 0;
        quint64 bytesSent = 0;                    // by either lane, from the start
        bool created = false;                     // made by `createNew`: a second lane may write it too
        bool laneTried = false;                   // one was opened for it (or refused)
        std::optional<WriteFailure> writeFailure; // the first write that failed
        bool failureTold = false;                 // thrown once already
    };
    OpenFile &openFile(int handle);
    // Waits for every read in flight to come back (what it brings is kept for its file).
    void settle();
    // Waits for the file's oldest write in flight; the first to fail is kept for the file. Without
    // `wait`, false when its answer has not come yet.
    bool finishWrite(OpenFile &file, bool wait = true);
    // Waits for every write in flight, of every file (the reads' callback must not see their
    // answers).
    void settleWrites();
    // Throws the file's first failed write, once every other has come back.
    void throwIfWriteFailed(OpenFile &file);
    // A large file's writes go by a second channel as well, once it has had `laneAfterBytes`:
    // across a long round trip the server's window of each channel bounds its writes (see
    // SftpWriteLane). One file at a time has it; it goes when that file closes.
    static constexpr quint64 laneAfterBytes = 8 * 1024 * 1024;
    SftpWriteLane *writeLaneFor(int handle, OpenFile &file);
    // Sends one stretch of `write`'s bytes by whichever lane has room, or waits for room.
    qsizetype writeSome(int handle, OpenFile &file, quint64 offset, const char *data, qsizetype size);
    // Keeps the lane's first failure as the file's.
    void keepLaneFailure(OpenFile &file);
    // Waits for every write on the lane, closes the file on it and lets it go.
    void finishWriteLane(OpenFile &file);
    void dropWriteLane(bool awaitOpening = true);
    // A second channel must not go before the server answers its opening (libssh would take the
    // answer for a channel unknown): waits for it, a few seconds at most.
    void awaitOpenAnswer(const std::function<bool()> &awaiting, const std::function<void()> &advance);
    void throwIfBroken() const;
    // `awaitOpening`: a lane whose opening the server has not answered yet waits for the answer
    // first (not while the channel itself ends: the I/O loop may be ending it).
    void dropLane(bool awaitOpening = true);
    // Waits for requests of a batch that failed part-way (what they bring is dropped).
    void settleBatch();
    static int onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self);

    SshIo *m_io = nullptr;
    ssh_session m_session = nullptr;
    ssh_channel m_channel = nullptr;
    ssh_channel_callbacks_struct m_callbacks{};
    SftpReads m_reads;
    SftpBatch m_batch;
    std::unique_ptr<SftpLane> m_lane;
    std::shared_ptr<PushStream> m_laneStream; // the stream the lane is for
    bool m_laneRefused = false;               // the server would not open one: none is asked again
    std::unique_ptr<SftpWriteLane> m_writeLane;
    int m_writeLaneFile = 0; // the handle of the file it writes
    bool m_writeLaneRefused = false;
    quint64 m_bytesByLane = 0;
    int m_filesInFlight = 32;
    qint64 m_quietSince = 0; // when the last byte came while reads were in flight (ms)

    sftp_session m_sftp = nullptr;
    bool m_closing = false;
    std::map<int, OpenFile> m_files;
    quint64 m_writeLimit = 0;
    int m_nextHandle = 1;
};
