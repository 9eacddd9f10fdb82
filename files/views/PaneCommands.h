#pragma once

// What a files pane offers and how it answers: the commands of its row menu and of the window's
// action bar for the selected entries, the pane's keys (open, rename, delete, copy, paste) and the
// window's keys acting on it, the delete question, the file information it shows, and the drag
// payload and drops (rows of a pane, or files of the desktop's file manager). Main thread only.

#include "files/FileItem.h"
#include "files/FileLocation.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/views/FileCommand.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>


class FilesApp;


class FileInfoModel;
class PaneDragMime;
Q_MOC_INCLUDE("files/views/FileInfoModel.h")

class PaneCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the files view")

    Q_PROPERTY(FilePane *pane READ pane CONSTANT)
    Q_PROPERTY(FileCommandList *menu READ menu CONSTANT)
    // The action bar's commands: those of the pane's selected entries.
    Q_PROPERTY(FileCommandList *bar READ bar CONSTANT)
    Q_PROPERTY(bool asksDelete READ asksDelete NOTIFY deletingChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY deletingChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deletingChanged)
    // The window's keys that need the other pane (copy and move) are on.
    Q_PROPERTY(bool hasOther READ hasOther NOTIFY otherChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY stateChanged)
    Q_PROPERTY(bool canCopyToOther READ canCopyToOther NOTIFY stateChanged)
    Q_PROPERTY(bool canMakeFolder READ canMakeFolder NOTIFY stateChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY stateChanged)
    // The place's name ("This Computer" or the server's), and the path's steps [{name, path}].
    Q_PROPERTY(QString placeName READ placeName NOTIFY stateChanged)
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY stateChanged)
    // The problem bar's "Log In…": the pane's server needs a login and still exists.
    Q_PROPERTY(bool offersLogIn READ offersLogIn NOTIFY stateChanged)
    // The file shown in the preview (a file of this computer; a server's file once copied into
    // the private cache), and the kind of view it gets: "image", "text" or "other".
    Q_PROPERTY(QUrl previewing READ previewing NOTIFY previewChanged)
    Q_PROPERTY(QString previewKind READ previewKind NOTIFY previewChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)
    // The picture an "image" preview shows: the desktop's thumbnail of the file where it has one,
    // else the file itself (read by Qt's image reader).
    Q_PROPERTY(QUrl previewPicture READ previewPicture NOTIFY previewChanged)
    // The "Can't preview it" alert's text; empty for none.
    Q_PROPERTY(QString previewNote READ previewNote NOTIFY previewChanged)
    // The information sheet shown; null for none.
    Q_PROPERTY(FileInfoModel *info READ infoModel NOTIFY infoChanged)

public:
    // The chat a files view stands beside: its id and server.
    struct Chat {
        QString chatID;
        QUuid serverID;
    };

    PaneCommands(FilePane *pane, FileCopier *copier, FilesApp *app, QObject *parent = nullptr);

    FilePane *pane() const { return m_pane; }
    FileCommandList *menu() { return &m_menu; }
    FileCommandList *bar() { return &m_bar; }
    // The other pane of the window; none beside a chat whose side pane is narrow.
    void setOther(FilePane *other);
    bool hasOther() const { return m_other != nullptr; }
    void setChat(std::optional<Chat> chat);

    // The menu's commands for entries of the pane (in listing order).
    QList<FileCommand> commandsFor(const QList<FileItem> &items);
    // The listed entries of these row identities, in listing order (".." matches none).
    QList<FileItem> itemsOf(const QStringList &ids) const;
    Q_INVOKABLE FileCommandList *menuFor(const QStringList &ids);

    // ---- The pane's own keys and the primary action; each says whether it took the key ----
    Q_INVOKABLE void openRows(const QStringList &ids);
    Q_INVOKABLE bool returnPressed();
    // Space: previews the one selected file, or closes the preview.
    Q_INVOKABLE bool spacePressed();
    Q_INVOKABLE bool deletePressed(bool withControl);
    Q_INVOKABLE void copySelection();
    // The rename field's commit and cancel.
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void paste();

    // ---- The window's keys on the active pane ----
    bool canDownload() const;
    bool canCopyToOther() const;
    bool canMakeFolder() const;
    bool canGoUp() const;
    Q_INVOKABLE void download();
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void goHome();
    Q_INVOKABLE void openSelectedFolder();
    Q_INVOKABLE void copyToOther(bool move);
    Q_INVOKABLE void newFolder();
    Q_INVOKABLE void refresh();

    // ---- Previews ----
    static constexpr quint64 previewSizeLimit = 200000000;
    QUrl previewing() const { return m_previewing; }
    QString previewKind() const;
    QString previewText() const;
    QUrl previewPicture() const;
    QString previewNote() const { return m_previewNote; }
    // Shows the file, copying a server's file into the cache first (a transfer in the list).
    void preview(const FileItem &item);
    // Where a server file's copy for previews lies: a private folder per server and path.
    static QString previewCachePath(const QUuid &serverID, const FileItem &item);
    Q_INVOKABLE void closePreview();
    Q_INVOKABLE void dismissPreviewNote();

    bool offersLogIn() const;
    // "Log In…": asks the window for the server's login sheet.
    Q_INVOKABLE void logIn();
    // "Choose a Folder…": a folder of this computer the person chose.
    Q_INVOKABLE void chooseLocalFolder(const QUrl &folder);
    QString placeName() const;
    QVariantList crumbs() const;
    Q_INVOKABLE void showThisDevice();
    Q_INVOKABLE void showServer(const QString &serverID);

    // ---- Delete question ----
    bool asksDelete() const { return !m_deleting.isEmpty(); }
    QString deleteTitle() const;
    QString deleteMessage() const;
    void askDelete(QList<FileItem> items);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    FileInfoModel *infoModel() const;
    void showInfo(std::optional<FileItem> item);
    Q_INVOKABLE void closeInfo() { showInfo(std::nullopt); }

    // ---- Dragging out and dropping in ----
    // What a drag started on the row `rowID` carries: the file reference of the pane's selected
    // entries (of that row alone when it isn't selected); for other programs, this computer's
    // entries by their URLs, or the row's own file when it is a server's file (a server's folder
    // leaves the app only by the reference). None for the row above, an unknown row, or a pane
    // listed as administrator.
    std::unique_ptr<PaneDragMime> dragMime(const QString &rowID) const;
    // Whether a drop may land here now: a listed folder that is no administrator listing.
    Q_INVOKABLE bool acceptsDrop() const;
    // Rows of a pane: copied (moved with `move`) into this pane's folder, unless they come from
    // this very folder. Undecodable data drops nothing.
    Q_INVOKABLE void dropRows(const QString &payload, bool move);
    // Files of this computer from another program: each copied on its own.
    Q_INVOKABLE void dropFiles(const QList<QUrl> &urls);

    // Shows a file of this computer in the desktop's file manager.
    static void revealLocalFile(const QString &path);

Q_SIGNALS:
    void deletingChanged();
    void otherChanged();
    void stateChanged();
    void infoChanged();
    void previewChanged();
    // A folder was made and its name field opened.
    void renameStarted();
    void logInRequested(const QUuid &serverID);

private:
    void startRename(const FileItem &item);
    void setPreviewing(const QUrl &url);
    void followSelection();
    void copyItems(const QList<FileItem> &items, bool move);
    void updateBar();
    QCoro::Task<void> newFolderSteps();
    QCoro::Task<void> dropRowsSteps(FileLocation from, QStringList paths, FileLocation to, QString folder, bool move);

    QPointer<FilePane> m_pane;
    QPointer<FilePane> m_other;
    QPointer<FileCopier> m_copier;
    QPointer<FilesApp> m_app;
    std::optional<Chat> m_chat;
    FileCommandList m_menu;
    FileCommandList m_bar;
    QList<FileItem> m_deleting;
    QPointer<FileInfoModel> m_info;
    QUrl m_previewing;
    QString m_previewNote;
    QList<QMetaObject::Connection> m_otherWatches;
};
