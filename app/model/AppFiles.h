#pragma once

// The app model's side of the remote files models: connections, servers, the transfer queue, the
// documents read as administrator, the administrator panes, saved passwords and the places files
// open; and the one downloads model of files named in replies. Owned by the app model.

#include "files/FilesApp.h"
#include "files/ServerFileHost.h"

#include <QPointer>

#include <memory>

class AppModel;
class ServerFileDownloads;

class AppFiles final : public FilesApp, public ServerFileHost {
    Q_OBJECT

public:
    explicit AppFiles(AppModel &app);
    ~AppFiles() override;

    ServerFileDownloads &downloads() { return *m_downloads; }

    // FilesApp
    ServerConnection &connection(const QUuid &serverID) override;
    std::optional<Server> server(const QUuid &serverID) const override;
    TransferQueue &transfers() override { return *m_transfers; }
    AdminDocuments &adminDocuments() override { return *m_adminDocuments; }
    ServerPasswords &passwords() override;
    void adminPaneEntered(QObject *pane, std::function<void(bool relist)> leave) override;
    void adminPaneLeft(QObject *pane) override;
    QUuid openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path) override;
    void showInFiles(const QUuid &serverID, const QString &path) override;
    void openLocalFile(const QString &path) override;

    // ServerFileHost
    Reach reach(const QUuid &serverID) override;
    std::optional<QString> serverName(const QUuid &serverID) override;
    QCoro::Task<std::shared_ptr<ServerFileAccess>> serverFiles(QUuid serverID) override;
    QCoro::Task<void> copy(TransferJob job) override;
    void showFolder(const QUuid &serverID, const QString &path) override { showInFiles(serverID, path); }

private:
    AppModel &m_app;
    std::unique_ptr<TransferQueue> m_transfers;
    std::unique_ptr<AdminDocuments> m_adminDocuments;
    std::unique_ptr<ServerFileDownloads> m_downloads;
};
