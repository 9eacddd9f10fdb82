#pragma once

// What the remote files models need of the app: one connection per saved server, the saved
// servers, the app's transfer queue, the documents read as administrator, the panes that hold
// administrator access, the saved passwords, and the places a file or folder is shown (a document
// beside a chat, a Files view of the main window). The app model provides it; the models hold it
// weakly (QPointer) and do nothing once it is gone. Main thread only.

#include "servers/Server.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class AdminDocuments;
class ServerConnection;
class ServerPasswords;
class TransferQueue;

class FilesApp : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The server's connection, made and kept when missing (never connected by this).
    virtual ServerConnection &connection(const QUuid &serverID) = 0;
    virtual std::optional<Server> server(const QUuid &serverID) const = 0;
    virtual TransferQueue &transfers() = 0;
    virtual AdminDocuments &adminDocuments() = 0;
    virtual ServerPasswords &passwords() = 0;

    // A pane took administrator access; `leave` makes it leave (relisting when asked).
    virtual void adminPaneEntered(QObject *pane, std::function<void(bool relist)> leave) = 0;
    virtual void adminPaneLeft(QObject *pane) = 0;

    // A server document as a tab beside the chat (reusing the entry of the same path); its entry id.
    virtual QUuid openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path) = 0;
    // Shows a server folder in a Files view of the main window.
    virtual void showInFiles(const QUuid &serverID, const QString &path) = 0;
    // Opens a file of this computer with its default application.
    virtual void openLocalFile(const QString &path) = 0;
};
