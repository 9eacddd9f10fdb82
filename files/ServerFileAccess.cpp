/*
 * Passes the questions on to the SFTP file browser and finds the first candidate path that exists.
 */
#include "files/ServerFileAccess.h"

#include "core/ssh/FileBrowser.h"
#include "files/FileOperations.h"

QCoro::Task<bool> SftpFileAccess::exists(QString path)
{
    return browser->exists(std::move(path));
}

QCoro::Task<QString> SftpFileAccess::home()
{
    return browser->home();
}

QCoro::Task<FileEntry> SftpFileAccess::entry(QString path)
{
    return browser->entry(std::move(path));
}

QCoro::Task<std::shared_ptr<ServerFileAccess>> makeSftpAccess(QPointer<FilesApp> app, QUuid serverID)
{
    std::shared_ptr<FileBrowser> browser = co_await serverBrowser(app, serverID);
    co_return std::make_shared<SftpFileAccess>(std::move(browser));
}

QCoro::Task<std::optional<FoundServerFile>> findFirstExisting(QStringList candidates, std::shared_ptr<ServerFileAccess> access)
{
    std::optional<QString> home;
    for (const QString &candidate : candidates) {
        QString path = candidate;
        // Only "~" alone or before a slash is replaced; "~name/x" is tried as written. mid(1)
        // keeps the slash, so with the home folder "/home/u", "~/a.txt" becomes "/home/u/a.txt".
        if (candidate == QLatin1String("~") || candidate.startsWith(QLatin1String("~/"))) {
            if (!home)
                home = co_await access->home();
            path = *home + candidate.mid(1);
        }
        // Existence is asked first, so that a missing candidate leads to the next one, while an
        // exception from any of these calls leaves the loop and ends the search.
        const bool there = co_await access->exists(path);
        if (!there)
            continue;
        const FileEntry entry = co_await access->entry(path);
        co_return FoundServerFile{path, entry.size, entry.isFolder};
    }
    co_return std::nullopt;
}
