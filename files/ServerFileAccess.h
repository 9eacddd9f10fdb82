#pragma once

// The three questions the downloads of reply files ask a server's files (whether a path exists,
// the login's home folder, what is at a path), their one implementation over the server's SFTP
// file browser, and the search that tries candidate paths in order with "~" put in for the home
// folder.

#include "core/ssh/FileEntry.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class FileBrowser;
class FilesApp;

class ServerFileAccess {
public:
    virtual ~ServerFileAccess() = default;
    virtual QCoro::Task<bool> exists(QString path) = 0;
    virtual QCoro::Task<QString> home() = 0;
    virtual QCoro::Task<FileEntry> entry(QString path) = 0;
};

class SftpFileAccess final : public ServerFileAccess {
public:
    explicit SftpFileAccess(std::shared_ptr<FileBrowser> browser) : browser(std::move(browser)) {}
    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<QString> home() override;
    QCoro::Task<FileEntry> entry(QString path) override;

    std::shared_ptr<FileBrowser> browser;
};

// The server's connection's file browser as an access (connecting first when needed).
QCoro::Task<std::shared_ptr<ServerFileAccess>> makeSftpAccess(QPointer<FilesApp> app, QUuid serverID);

struct FoundServerFile {
    QString path;
    quint64 size = 0;
    bool folder = false;
    bool operator==(const FoundServerFile &) const = default;
};

// The first candidate that exists; the home folder is asked for once, at the first candidate that
// needs it. Any failure ends the search and is passed on.
QCoro::Task<std::optional<FoundServerFile>> findFirstExisting(QStringList candidates, std::shared_ptr<ServerFileAccess> access);
