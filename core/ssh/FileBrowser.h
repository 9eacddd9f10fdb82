#pragma once

// A server's files over one SFTP channel of its SSH session: list a folder, read what is at a
// path, make a folder, rename, remove (a folder with all it holds), change permission bits and
// the group, and the open files and stretches of bytes that copies move. Paths go to the server
// as they are, in SFTP requests: nothing is ever put into a shell command. Errors are CoreError;
// a refusal to read says "only an administrator can open " and the path, one to change something
// says "permission". Made by ServerFiles::openFileBrowser(); call on the main thread.

#include "core/ssh/FileBatches.h"
#include "core/ssh/FileEntry.h"
#include "core/ssh/GroupedCalls.h"
#include "core/ssh/PullStream.h"
#include "core/ssh/PushStream.h"
#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SftpChannel;
class SshIo;
class ServerFiles;

class FileBrowser {
public:
    FileBrowser(std::shared_ptr<SshIo> io, std::shared_ptr<SftpChannel> channel, std::weak_ptr<ServerFiles> session);
    ~FileBrowser();
    FileBrowser(const FileBrowser &) = delete;
    FileBrowser &operator=(const FileBrowser &) = delete;

    // The folder's entries, in the server's order ("." and ".." left out).
    QCoro::Task<QList<FileEntry>> list(QString path);
    // The same a piece at a time: `batch` gets the entries on the session's I/O thread as they
    // come, and the task ends once all have come.
    QCoro::Task<void> list(QString path, std::function<void(QList<FileEntry>)> batch);
    QCoro::Task<FileEntry> entry(QString path);
    // The same, asked together with the other copies' calls made at about the same time (see
    // GroupedCalls), as is reading a small file whole: many copies started at once share their
    // round trips.
    QCoro::Task<FileEntry> entrySoon(QString path);
    QCoro::Task<std::optional<FileEntry>> findSoon(QString path);
    QCoro::Task<FileFetched> fetchSoon(FileFetch file);
    QCoro::Task<FilePushed> pushSoon(FilePush file, bool replace);
    QCoro::Task<bool> exists(QString path);
    // The same for each path, asked together.
    QCoro::Task<QList<bool>> exist(QStringList paths);
    // What is at the path itself (a link is not followed), or none: one request.
    QCoro::Task<std::optional<FileEntry>> find(QString path);
    // The login's home folder.
    QCoro::Task<QString> home();
    QCoro::Task<void> makeFolder(QString path);
    QCoro::Task<void> remove(QString path);
    // Each a file or a folder with all it holds, removed together. What came of it: nothing when
    // all went, else the first failure and the index of the path it came under.
    struct RemoveFailure {
        qsizetype index = 0;
        std::exception_ptr error;
    };
    QCoro::Task<std::optional<RemoveFailure>> remove(QStringList paths);
    // Refuses to replace what is at `to`.
    QCoro::Task<void> rename(QString from, QString to);
    // Fails unless the login may open the file or folder.
    QCoro::Task<void> probe(QString path);
    QCoro::Task<void> setPermissions(QString path, quint32 mode);
    QCoro::Task<void> setGroup(QString path, quint32 gid);

    // Copies a server item to this computer through sudo (`password` on sudo's standard input):
    // a file, or a folder with everything in it. Sudo's refusals fail with their sentence.
    QCoro::Task<CopyResult> copyAsAdministrator(QString path, QString to, bool isFolder, quint64 size,
                                                std::optional<quint32> mode, bool replace, std::optional<QString> password,
                                                std::shared_ptr<CopyProgress> progress);

    // ---- What copies use ----
    QCoro::Task<int> openRead(QString path);
    // Errors name `shown` (the person's file) when given, not the part file's hidden name.
    QCoro::Task<int> createNew(QString path, quint32 mode, QString shown = {});
    QCoro::Task<void> closeFile(int handle);
    // One stretch of a download: pieces go to `sink` on the session's I/O thread. False once the
    // file has come whole.
    QCoro::Task<bool> readStretch(int handle, qint64 stretch, std::function<void(quint64, const char *, qsizetype)> sink);
    // The next stretch of bytes with their offsets (for copies between two servers).
    struct Piece {
        quint64 offset = 0;
        QByteArray bytes;
    };
    QCoro::Task<std::pair<QList<Piece>, bool>> readPieces(int handle, qint64 stretch);
    QCoro::Task<void> write(int handle, QList<Piece> pieces);
    // Writes `size` bytes of a local file from `offset` (uploads).
    QCoro::Task<void> writeFromFile(int handle, int fd, quint64 offset, qint64 size);
    QCoro::Task<void> commit(QString part, QString to, bool replace);
    QCoro::Task<void> removeQuietly(QString path);

    // ---- What folder copies use: many requests in flight at once ----
    // Whole small files read together; after the first failure no more are started.
    QCoro::Task<QList<FileFetched>> fetchFiles(QList<FileFetch> files);
    // Whole small files written together, each through its part file.
    QCoro::Task<QList<FilePushed>> pushFiles(QList<FilePush> files, bool replace);
    // A stretch of a stream of small files pushed as they are read: the files done in it. Files
    // still in flight at its end go on in the next (or in whatever call comes next here).
    QCoro::Task<PushStream::Step> pushStep(std::shared_ptr<PushStream> stream, qint64 stretchMs = PushStream::stretchMs);
    // A stretch of a folder's tree coming here as it is listed (see PullStream).
    QCoro::Task<PullStream::Step> pullStep(std::shared_ptr<PullStream> stream, qint64 stretchMs = PullStream::stretchMs);
    // Folders made together (a level at a time: parents before children); one there is fine.
    QCoro::Task<void> makeFolders(QList<std::pair<QString, quint32>> folders);
    // Each folder's entries, listed together; links say what they lead to (folder, size, mode).
    QCoro::Task<QList<QList<FileEntry>>> listFolders(QStringList folders);
    // How many files the channel keeps open on the server at once (sized from the link's round
    // trip when it opened).
    int filesInFlight() const;
    // Bytes of large files' writes that went by a second channel into the server's file service.
    QCoro::Task<quint64> bytesWrittenByLane();

    std::shared_ptr<ServerFiles> session() const { return m_session.lock(); }

private:
    std::shared_ptr<SshIo> m_io;
    std::shared_ptr<SftpChannel> m_channel;
    std::weak_ptr<ServerFiles> m_session;
    GroupedCalls<QString, EntryFound> m_entries;
    GroupedCalls<QString, EntryFound> m_finds;
    GroupedCalls<FileFetch, FileFetched> m_fetches;
    GroupedCalls<FilePush, FilePushed> m_pushes;
    GroupedCalls<FilePush, FilePushed> m_replacingPushes;
};
