#pragma once

// The file operations of a location: on this computer with the file system (listings and removals
// on a thread of their own), on a server through the file browser its connection keeps. Errors
// pass up as they come; callers word them. Entered on the main thread.

#include "core/ssh/FileCopy.h"
#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FileBrowser;
class FilesApp;

// A failure of this computer's file system, with its errno.
class LocalFileError : public UserError {
public:
    LocalFileError(QString message, int code) : UserError(std::move(message)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// ---- This computer (any thread) ----
// The folder's entries (hidden ones too) in listing order.
QList<FileItem> listLocalFolder(const QString &path);
// The same in the order read, handed to `batch` a hundred at a time.
void listLocalFolder(const QString &path, const std::function<void(QList<FileItem>)> &batch);
// What is at a path; what can't be read stays at its default.
FileItem localFileItem(const QString &path);
// Moves or renames; refuses to replace with "“name” already exists.".
void moveLocalItem(const QString &from, const QString &to);
inline void renameLocalFile(const QString &from, const QString &to)
{
    moveLocalItem(from, to);
}
// Removes a file, or a folder with everything in it, for good.
void removeLocalFile(const QString &path);
void setLocalPermissions(const QString &path, quint32 mode);
// One folder, without missing parents.
void makeLocalFolder(const QString &path);

// Whether an error is a refusal of access by this computer.
bool localFileProblem(const std::exception_ptr &error);

// ---- Any location (main thread) ----
// "This Computer", the server's name, or "Server" when it is gone.
QString locationName(const FileLocation &location, FilesApp *app);
// The location's name and the path as one text, this computer's home folder shown as "~".
QString describeLocation(const FileLocation &location, const QString &path, FilesApp *app);

// The server's file browser, through its connection (connecting first when needed).
QCoro::Task<std::shared_ptr<FileBrowser>> serverBrowser(QPointer<FilesApp> app, QUuid serverID);
QCoro::Task<FilePlace> filePlace(FileLocation location, QPointer<FilesApp> app);
// This computer: the Downloads folder; a server: the login's home folder.
QCoro::Task<QString> startFolder(FileLocation location, QPointer<FilesApp> app);
// This computer: the user's home folder; a server: the login's home folder.
QCoro::Task<QString> homeFolder(FileLocation location, QPointer<FilesApp> app);
// The folder's entries in listing order. The listing runs off the main thread; `soFar`, when
// given, is called on the main thread with what has come so far while a long folder still comes
// (in listing order too), and may be called once more, after the task ended, with the whole.
QCoro::Task<QList<FileItem>> listFolder(FileLocation location, QString path, QPointer<FilesApp> app,
                                        std::function<void(QList<FileItem>)> soFar = {});
// Fails (with "only an administrator can open ") unless the login may open the path.
QCoro::Task<void> checkServerFile(QString path, QUuid serverID, QPointer<FilesApp> app);
QCoro::Task<void> makeFolder(FileLocation location, QString path, QPointer<FilesApp> app);
QCoro::Task<void> deleteItem(FileLocation location, QString path, QPointer<FilesApp> app);
// Each path, a file or a folder with all it holds, in turn here and all together on a server.
// Nothing when all went, else the first failure and the index of the path it came under.
struct DeleteFailure {
    qsizetype index = 0;
    std::exception_ptr error;
};
QCoro::Task<std::optional<DeleteFailure>> deleteItems(FileLocation location, QStringList paths, QPointer<FilesApp> app);
QCoro::Task<bool> itemExists(FileLocation location, QString path, QPointer<FilesApp> app);
// The same for each path, asked of a server together.
QCoro::Task<QList<bool>> itemsExist(FileLocation location, QStringList paths, QPointer<FilesApp> app);
