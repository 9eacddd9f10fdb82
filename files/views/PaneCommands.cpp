/*
 * Carries out what the user can do in one file pane, whether from a menu, a bar, a key or a drop.
 * commandsFor() decides what is offered for a set of items, and fills both the context menu and
 * the bar that follows the selection. The actions check their conditions again, then start
 * coroutines of the pane or the copier through runPaneTask() without waiting for them. Questions
 * and sheets (delete, properties, preview) are kept here as state that QML shows. The pane, the
 * other pane and the app can go away, so callbacks hold weak pointers and test them.
 */
#include "files/views/PaneCommands.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/LocaleText.h"
#include "core/TaskHandle.h"
#include "files/FileClipboard.h"
#include "files/FileCopier.h"
#include "files/FileOperations.h"
#include "files/FilePane.h"
#include "files/FileWords.h"
#include "files/FilesApp.h"
#include "files/LocalFolders.h"
#include "files/TransferQueue.h"
#include "files/DragDownloads.h"
#include "files/views/DesktopThumbnails.h"
#include "files/views/PaneDragMime.h"
#include "files/views/FileInfoModel.h"
#include "files/views/PaneWords.h"
#include "connection/ServerConnection.h"

#include <QClipboard>
#include <QJSEngine>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeDatabase>

Q_LOGGING_CATEGORY(lcPaneCommands, "files")

namespace {
// The file clipboard goes through the desktop's clipboard, unless something (a test) set its own.
void useDesktopClipboard()
{
    FileClipboard &clipboard = FileClipboard::shared();
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there is no desktop clipboard, so the hooks stay as they are.
    if (!gui)
        return;
    if (!clipboard.readText)
        clipboard.readText = [] { return QGuiApplication::clipboard()->text(); };
    if (!clipboard.writeText)
        clipboard.writeText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
}

// Starts a pane's coroutine and returns at once. The task can be moved but not copied, so it sits
// behind a shared pointer, which lets the lambda that awaits it be copied.
template <typename T>
void runPaneTask(QCoro::Task<T> task)
{
    auto shared = std::make_shared<QCoro::Task<T>>(std::move(task));
    startTask("files pane command", [shared](TaskHandle) -> QCoro::Task<void> { co_await std::move(*shared); });
}
} // namespace

PaneCommands::PaneCommands(FilePane *pane, FileCopier *copier, FilesApp *app, QObject *parent)
    : QObject(parent), m_pane(pane), m_copier(copier), m_app(app)
{
    // The lists are members: QML, which takes an object returned by menuFor() without a parent
    // as its own to collect, must never delete them.
    for (FileCommandList *list : {&m_menu, &m_bar})
        QJSEngine::setObjectOwnership(list, QJSEngine::CppOwnership);
    // What the bar offers depends on the selection, the listing, the place and the administrator
    // state, so a change in any of them rebuilds it and tells QML to read the state again.
    for (auto signal : {&FilePane::selectionChanged, &FilePane::itemsChanged, &FilePane::pathChanged, &FilePane::adminChanged,
                        &FilePane::locationChanged, &FilePane::problemChanged})
        connect(pane, signal, this, [this] {
            updateBar();
            Q_EMIT stateChanged();
        });
    connect(pane, &FilePane::selectionChanged, this, &PaneCommands::followSelection);
    updateBar();
}

void PaneCommands::setOther(FilePane *other)
{
    if (m_other == other)
        return;
    // The watches on the earlier pane are cut so that it no longer updates this bar. The new
    // pane's selection isn't watched, as no command here depends on it.
    for (const auto &watch : std::as_const(m_otherWatches))
        disconnect(watch);
    m_otherWatches.clear();
    m_other = other;
    // The other pane's place is in the labels, as in "Copy to" with its name, and its path and
    // administrator state decide whether those commands are there and enabled.
    if (other)
        for (auto signal : {&FilePane::pathChanged, &FilePane::adminChanged, &FilePane::locationChanged})
            m_otherWatches << connect(other, signal, this, [this] {
                updateBar();
                Q_EMIT stateChanged();
            });
    updateBar();
    Q_EMIT otherChanged();
    Q_EMIT stateChanged();
}

void PaneCommands::setChat(std::optional<Chat> chat)
{
    m_chat = std::move(chat);
    updateBar();
}

void PaneCommands::updateBar()
{
    m_bar.setList(m_pane ? commandsFor(m_pane->selectedItems()) : QList<FileCommand>{});
}

// Finds the listed items for row IDs, which are paths. The result follows the pane's order, not
// the order of the IDs, and IDs that aren't listed are left out without an error.
QList<FileItem> PaneCommands::itemsOf(const QStringList &ids) const
{
    QList<FileItem> items;
    if (!m_pane)
        return items;
    const QSet<QString> wanted(ids.begin(), ids.end());
    for (const FileItem &item : m_pane->items())
        if (wanted.contains(item.path))
            items.append(item);
    return items;
}

FileCommandList *PaneCommands::menuFor(const QStringList &ids)
{
    // The same list object is filled again for every menu, so a menu opened earlier changes with
    // it.
    m_menu.setList(commandsFor(itemsOf(ids)));
    return &m_menu;
}

// Builds the commands in the order they are shown. The callbacks hold copies of the items, so a
// command acts on what it was offered for even if the selection changes before it runs. Two files
// on a server, with another pane that has a folder open and isn't listed as administrator, give
// Download, Copy to, Move to and Delete; one local folder with no other pane gives Open, Show in
// Files, Rename, Properties and Delete.
QList<FileCommand> PaneCommands::commandsFor(const QList<FileItem> &items)
{
    QList<FileCommand> out;
    FilePane *pane = m_pane;
    if (!pane)
        return out;
    const QPointer<PaneCommands> self(this);
    // Nothing selected means the folder itself is meant, so just its own commands are offered.
    if (items.isEmpty()) {
        out.append({FileAction::newFolder, tr("New Folder"), !canMakeFolder(), tr("New folder (F7)"), [self] {
                        if (self)
                            self->newFolder();
                    }});
        out.append({FileAction::refresh, tr("Refresh"), false, std::nullopt, [self] {
                        if (self)
                            self->refresh();
                    }});
        return out;
    }
    const bool single = items.size() == 1;
    const FileItem first = items.first();
    const QPointer<FilePane> target(pane);
    if (single && first.isFolder)
        out.append({FileAction::open, tr("Open"), false, std::nullopt, [target, first] {
                        if (target)
                            runPaneTask(target->go(first.path, false));
                    }});
    // Open for a folder was added above for any place; a local file opens through the app instead
    // of in the pane.
    if (pane->location().isThisDevice() && single) {
        const QPointer<FilesApp> app = m_app;
        if (!first.isFolder)
            out.append({FileAction::open, tr("Open"), false, std::nullopt, [app, first] {
                            if (app)
                                app->openLocalFile(first.path);
                        }});
        out.append(
            {FileAction::showInFinder, tr("Show in Files"), false, std::nullopt, [first] { revealLocalFile(first.path); }});
    }
    if (pane->onServer()) {
        // The label shows just the last piece of the save folder: "/home/me/Downloads" reads as
        // "Downloads".
        const QString folder = fileName(defaultSaveFolder().value_or(downloadsFolder()));
        out.append({FileAction::download, tr("Download"), false, tr("Download to %1 (Ctrl+Shift+D)").arg(folder), [self, items] {
                        if (self && self->m_copier && self->m_pane)
                            self->m_copier->download(items, self->m_pane->location(), self->m_pane->admin());
                    }});
        // A file can open beside the chat only if it is on the chat's own server, since the chat's
        // ID and server are passed along with it.
        if (single && !first.isFolder && m_chat && pane->location().isServer(m_chat->serverID)) {
            const Chat chat = *m_chat;
            out.append({FileAction::openBeside, tr("Open in Vantle"), false, std::nullopt, [target, first, chat] {
                            if (target)
                                runPaneTask(target->openBeside(first, chat.chatID, chat.serverID));
                        }});
        }
    }
    // A folder listed as administrator is for reading: Download was added above and Properties
    // follows here, but the return keeps out every command that would change files.
    if (pane->listedAsAdmin()) {
        if (single)
            out.append({FileAction::getInfo, tr("Properties"), false, std::nullopt, [self, first] {
                            if (self)
                                self->showInfo(first);
                        }});
        return out;
    }
    if (m_other && !m_other->listedAsAdmin()) {
        const QString name = locationName(m_other->location(), m_app);
        // When the other pane has no folder open yet, the two commands stay visible but disabled,
        // so the menu keeps its shape.
        const bool noFolder = m_other->path().isEmpty();
        out.append({FileAction::copyTo, tr("Copy to %1").arg(name), noFolder, tr("Copy to %1 (F5)").arg(name), [self, items] {
                        if (self)
                            self->copyItems(items, false);
                    }});
        out.append({FileAction::moveTo, tr("Move to %1").arg(name), noFolder, tr("Move to %1 (F6)").arg(name), [self, items] {
                        if (self)
                            self->copyItems(items, true);
                    }});
    }
    if (single) {
        out.append({FileAction::rename, tr("Rename"), false, std::nullopt, [self, first] {
                        if (self)
                            self->startRename(first);
                    }});
        out.append({FileAction::getInfo, tr("Properties"), false, std::nullopt, [self, first] {
                        if (self)
                            self->showInfo(first);
                    }});
    }
    out.append({FileAction::remove, tr("Delete…"), false, tr("Delete (Ctrl+Backspace)"), [self, items] {
                    if (self)
                        self->askDelete(items);
                }});
    return out;
}

void PaneCommands::copyItems(const QList<FileItem> &items, bool move)
{
    if (!m_pane || !m_other || !m_copier)
        return;
    // The other pane's place is read as the copy starts.
    runPaneTask(m_copier->start(items, m_pane->location(), m_other->location(), m_other->path(), move));
}

void PaneCommands::startRename(const FileItem &item)
{
    if (!m_pane || m_pane->listedAsAdmin())
        return;
    // The row is marked by its path, while the edited text starts from its name.
    m_pane->setRenaming(item.path);
    m_pane->setNewName(item.name);
}

// ---- The pane's keys ----

void PaneCommands::openRows(const QStringList &ids)
{
    if (!m_pane)
        return;
    // The row that leads up isn't a listed item, so itemsOf() would drop it; it has to be handled
    // first.
    if (ids == QStringList{QStringLiteral("..")}) {
        goUp();
        return;
    }
    const QList<FileItem> items = itemsOf(ids);
    // Opening works on one row. The second test catches an ID that has left the listing since.
    if (ids.size() != 1 || items.isEmpty())
        return;
    const FileItem item = items.first();
    if (item.isFolder) {
        runPaneTask(m_pane->go(item.path, false));
        return;
    }
    if (m_pane->location().isThisDevice())
        return;
    // A file only an administrator may read leads to the password question, or (in administrator
    // mode) to its read-only preview.
    runPaneTask(m_pane->open(item, [] {}));
}

// Return starts a rename. The answer tells the caller whether the key was used; during a rename it
// is false, so the key is left to the name field.
bool PaneCommands::returnPressed()
{
    if (!m_pane || m_pane->renaming())
        return false;
    const QList<FileItem> selected = m_pane->selectedItems();
    // Both tests are needed: the selection holds paths, and a selected path need not be among the
    // listed items.
    if (m_pane->selection().size() != 1 || selected.isEmpty())
        return false;
    startRename(selected.first());
    return true;
}

bool PaneCommands::spacePressed()
{
    if (!m_pane || m_pane->renaming() || m_pane->selection().size() != 1)
        return false;
    const QList<FileItem> selected = m_pane->selectedItems();
    if (selected.isEmpty() || selected.first().isFolder)
        return false;
    // Space works as a switch: a second press closes the open preview.
    if (!m_previewing.isEmpty()) {
        closePreview();
        return true;
    }
    const FileItem item = selected.first();
    const QPointer<PaneCommands> self(this);
    // A file only an administrator may read opens in the administrator preview instead.
    runPaneTask(m_pane->open(item, [self, item] {
        if (self)
            self->preview(item);
    }));
    return true;
}

void PaneCommands::followSelection()
{
    // Moving through the rows changes a preview that is already open but never opens one. A
    // folder, several rows or no row leave the last file showing.
    if (m_previewing.isEmpty() || !m_pane || m_pane->selection().size() != 1)
        return;
    const QList<FileItem> selected = m_pane->selectedItems();
    if (selected.isEmpty() || selected.first().isFolder)
        return;
    const FileItem item = selected.first();
    const QPointer<PaneCommands> self(this);
    runPaneTask(m_pane->open(item, [self, item] {
        if (self)
            self->preview(item);
    }));
}

// Gives a server file's local preview path: the temporary folder, the server's ID, a hash of the
// full path, then the file name. The hash keeps "/a/notes.txt" and "/b/notes.txt" apart, while the
// last piece keeps its name and ending, which help to tell the file's type.
QString PaneCommands::previewCachePath(const QUuid &serverID, const FileItem &item)
{
    // The listed name comes from the server: only its last piece is used, never "." or "..".
    const QString name = localFileName(item.name);
    const QString hash = QString::number(qint64(qHash(item.path)), 16);
    return AppPaths::privateTemp() + QStringLiteral("/quick-look/") + serverID.toString(QUuid::WithoutBraces).toUpper()
        + QLatin1Char('/') + hash + QLatin1Char('/') + name;
}

void PaneCommands::preview(const FileItem &item)
{
    if (!m_pane)
        return;
    // A local file is shown where it is, whatever its size; the limit below is for files that must
    // be fetched.
    if (m_pane->location().isThisDevice()) {
        setPreviewing(QUrl::fromLocalFile(item.path));
        return;
    }
    // A file of exactly the limit is still fetched. A larger one sets the note and leaves the
    // present preview as it is.
    if (item.size > previewSizeLimit) {
        m_previewNote = tr("%1 is %2: download it to look at it.").arg(item.name, LocaleText::byteCount(qint64(item.size)));
        Q_EMIT previewChanged();
        return;
    }
    // A place that isn't this device is a server, so the ID is there to read.
    const QUuid serverID = *m_pane->location().serverID;
    const QString cached = previewCachePath(serverID, item);
    // A copy fetched before is shown at once, without another transfer.
    if (QFileInfo::exists(cached)) {
        setPreviewing(QUrl::fromLocalFile(cached));
        return;
    }
    if (!m_app)
        return;
    // The hash folder is new for each path, so it has to exist before the transfer writes into it.
    QDir().mkpath(parentFolder(cached));
    TransferJob job;
    job.from = m_pane->location();
    job.fromPath = item.path;
    job.to = FileLocation::thisDevice();
    job.toPath = cached;
    job.app = m_app;
    job.queue = &m_app->transfers();
    const QPointer<PaneCommands> self(this);
    job.onDone = [self, item, cached] {
        // The transfer takes time and the user may have moved on. The preview opens only if this
        // file is still the one selected row, so a late download can't replace what is shown now.
        if (self && self->m_pane && self->m_pane->selection() == QSet<QString>{item.path})
            self->setPreviewing(QUrl::fromLocalFile(cached));
    };
    startTransfer(m_app->transfers(),
                  fileName(item.path) + QStringLiteral(" → ")
                      + describeLocation(FileLocation::thisDevice(), parentFolder(cached), m_app),
                  std::move(job));
}

void PaneCommands::setPreviewing(const QUrl &url)
{
    // Setting the same URL again sends no signal, so QML doesn't reload the file.
    if (m_previewing == url)
        return;
    m_previewing = url;
    Q_EMIT previewChanged();
}

void PaneCommands::closePreview()
{
    setPreviewing({});
}

void PaneCommands::dismissPreviewNote()
{
    if (m_previewNote.isEmpty())
        return;
    m_previewNote.clear();
    Q_EMIT previewChanged();
}

QString PaneCommands::previewKind() const
{
    if (m_previewing.isEmpty())
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(m_previewing.toLocalFile());
    // Pictures are tested before text, because some are both: an SVG file descends from plain text
    // by way of XML, and where a picture of it can be had it should show as an image.
    if (!previewPicture().isEmpty())
        return QStringLiteral("image");
    if (type.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("text");
    return QStringLiteral("other");
}

QUrl PaneCommands::previewPicture() const
{
    if (m_previewing.isEmpty())
        return {};
    const QString path = m_previewing.toLocalFile();
    // The desktop's thumbnail comes first, so a file that Qt can't decode itself, such as a video,
    // still has a picture if the desktop has made one.
    if (const std::optional<QString> thumbnail = DesktopThumbnails::lookup(path))
        return QUrl::fromLocalFile(*thumbnail);
    if (!QImageReader::imageFormat(path).isEmpty())
        return m_previewing;
    return {};
}

QString PaneCommands::previewText() const
{
    // previewKind() has already ruled out pictures and unknown types, so just plain text is read
    // here.
    if (previewKind() != QLatin1String("text"))
        return {};
    QFile file(m_previewing.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The start of a long file is enough to look at.
    return QString::fromUtf8(file.read(512 * 1024));
}

bool PaneCommands::deletePressed(bool withControl)
{
    // The key alone does nothing. With Ctrl it still only opens the question; the files go in
    // confirmDelete().
    if (!withControl || !m_pane || m_pane->renaming() || m_pane->listedAsAdmin())
        return false;
    const QList<FileItem> selected = m_pane->selectedItems();
    if (selected.isEmpty())
        return false;
    askDelete(selected);
    return true;
}

void PaneCommands::commitRename()
{
    if (m_pane && m_pane->renaming())
        runPaneTask(m_pane->commitRename());
}

void PaneCommands::cancelRename()
{
    // No value ends the rename and leaves the file's name as it was.
    if (m_pane)
        m_pane->setRenaming(std::nullopt);
}

void PaneCommands::copySelection()
{
    // The clipboard hooks must be set before the shared clipboard is written; paste() does the
    // same before it reads.
    useDesktopClipboard();
    if (m_pane)
        FileClipboard::shared().write(m_pane->selectedItems(), m_pane->location());
}

void PaneCommands::paste()
{
    if (!m_pane || !m_copier || m_pane->listedAsAdmin())
        return;
    useDesktopClipboard();
    const auto copied = FileClipboard::shared().read();
    if (!copied)
        return;
    // The clipboard gives the place first and the items second, the reverse of what start() takes.
    // A paste always copies, so the last argument is false.
    runPaneTask(m_copier->start(copied->second, copied->first, m_pane->location(), m_pane->path(), false));
}

// ---- The window's keys ----

bool PaneCommands::canDownload() const
{
    return m_pane && m_pane->onServer() && !m_pane->selectedItems().isEmpty();
}

bool PaneCommands::canCopyToOther() const
{
    // Both sides must allow it: something is selected here, the other pane has a folder open to
    // receive it, and neither is listed as administrator.
    return m_pane && m_other && !m_pane->selectedItems().isEmpty() && !m_other->path().isEmpty() && !m_pane->listedAsAdmin()
        && !m_other->listedAsAdmin();
}

bool PaneCommands::canMakeFolder() const
{
    return m_pane && !m_pane->path().isEmpty() && !m_pane->listedAsAdmin();
}

bool PaneCommands::canGoUp() const
{
    // An empty path means that no folder is open yet, and "/" has no parent.
    return m_pane && !m_pane->path().isEmpty() && m_pane->path() != QLatin1String("/");
}

void PaneCommands::download()
{
    // The window's keys can call this at any time, so the condition that QML uses for enabling is
    // checked again. It also proves that m_pane is set.
    if (canDownload() && m_copier)
        m_copier->download(m_pane->selectedItems(), m_pane->location(), m_pane->admin());
}

void PaneCommands::goUp()
{
    if (canGoUp())
        runPaneTask(m_pane->go(parentFolder(m_pane->path()), false));
}

void PaneCommands::goHome()
{
    if (m_pane)
        runPaneTask(m_pane->go(std::nullopt, true));
}

void PaneCommands::openSelectedFolder()
{
    if (!m_pane || m_pane->renaming() || m_pane->selection().size() != 1)
        return;
    const QList<FileItem> selected = m_pane->selectedItems();
    if (!selected.isEmpty() && selected.first().isFolder)
        runPaneTask(m_pane->go(selected.first().path, false));
}

void PaneCommands::copyToOther(bool move)
{
    if (canCopyToOther())
        copyItems(m_pane->selectedItems(), move);
}

void PaneCommands::newFolder()
{
    if (canMakeFolder())
        runPaneTask(newFolderSteps());
}

QCoro::Task<void> PaneCommands::newFolderSteps()
{
    // The steps go on after the server answers, when this object or the pane may be gone. Both are
    // held weakly and tested before use.
    const QPointer<PaneCommands> self(this);
    const QPointer<FilePane> pane = m_pane;
    const std::optional<QString> made = co_await pane->newFolder(tr("untitled folder"));
    if (!self || !pane || !made)
        co_return;
    for (const FileItem &item : pane->items()) {
        // The new row is found by the path the pane returned, not by the name that was asked for,
        // so it is still found if the folder got a different name.
        if (item.path == *made) {
            // The listing may have turned into an administrator's one during the wait, and
            // renaming isn't possible there. The signal is sent here rather than in startRename(),
            // so it marks a rename that began without the user asking for it.
            if (!pane->listedAsAdmin()) {
                startRename(item);
                Q_EMIT renameStarted();
            }
            break;
        }
    }
}

void PaneCommands::refresh()
{
    if (m_pane)
        runPaneTask(m_pane->refresh());
}

bool PaneCommands::offersLogIn() const
{
    if (!m_pane || !m_app || !m_pane->location().serverID)
        return false;
    const QUuid id = *m_pane->location().serverID;
    // The order matters: the server must still be known before its connection is asked for.
    return m_app->server(id).has_value() && m_app->connection(id).needsLogin();
}

void PaneCommands::logIn()
{
    // Sends just the server's ID; whoever listens opens the sheet.
    if (offersLogIn())
        Q_EMIT logInRequested(*m_pane->location().serverID);
}

void PaneCommands::chooseLocalFolder(const QUrl &folder)
{
    // A folder dialog can return a URL that isn't on this device; it is ignored and the pane stays
    // where it is.
    if (!m_pane || !folder.isLocalFile())
        return;
    local_folders::remember(folder.toLocalFile());
    runPaneTask(m_pane->show(FileLocation::thisDevice(), folder.toLocalFile()));
}

QString PaneCommands::placeName() const
{
    return m_pane ? locationName(m_pane->location(), m_app) : QString();
}

QVariantList PaneCommands::crumbs() const
{
    QVariantList out;
    if (!m_pane)
        return out;
    // Each pair becomes a map, since QML can't read a C++ pair.
    for (const auto &[name, path] : pathCrumbs(m_pane->path()))
        out.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}});
    return out;
}

void PaneCommands::showThisDevice()
{
    if (m_pane)
        runPaneTask(m_pane->show(FileLocation::thisDevice(), std::nullopt));
}

void PaneCommands::showServer(const QString &serverID)
{
    const QUuid id = QUuid::fromString(serverID);
    // An ID that doesn't parse gives the null UUID and changes nothing. No path is passed, so the
    // pane chooses the folder to begin with.
    if (m_pane && !id.isNull())
        runPaneTask(m_pane->show(FileLocation::server(id), std::nullopt));
}

// ---- Delete question ----

QString PaneCommands::deleteTitle() const
{
    return m_deleting.isEmpty() ? QString() : pane_words::deleteTitle(m_deleting);
}

QString PaneCommands::deleteMessage() const
{
    return m_deleting.isEmpty() || !m_pane ? QString() : deleteWarning(m_deleting, m_pane->location(), m_app);
}

void PaneCommands::askDelete(QList<FileItem> items)
{
    m_deleting = std::move(items);
    // The pane gets a copy of the items in question; cancelDelete() clears both together.
    if (m_pane)
        m_pane->deleting = m_deleting;
    Q_EMIT deletingChanged();
}

void PaneCommands::confirmDelete()
{
    // The items are copied before cancelDelete() empties the list. The question is thus closed
    // before the removal starts, and a second confirmation finds nothing to delete.
    const QList<FileItem> items = m_deleting;
    cancelDelete();
    if (m_pane && !items.isEmpty())
        runPaneTask(m_pane->remove(items));
}

void PaneCommands::cancelDelete()
{
    if (m_deleting.isEmpty())
        return;
    m_deleting.clear();
    if (m_pane)
        m_pane->deleting.clear();
    Q_EMIT deletingChanged();
}

void PaneCommands::showInfo(std::optional<FileItem> item)
{
    // This can run from the model's own finished signal, connected below. Deleting it at once
    // would destroy the sender in the middle of its signal, so the deletion waits for the event
    // loop.
    if (m_info)
        m_info->deleteLater();
    m_info = nullptr;
    if (m_pane)
        m_pane->showingInfo = item;
    if (item && m_pane) {
        const FileLocation location = m_pane->location();
        // This device never counts as Windows; for a server its connection tells.
        const bool windows = location.serverID && m_app && m_app->connection(*location.serverID).isWindows();
        m_info = new FileInfoModel(*item, location, m_pane->listedAsAdmin(), m_pane, m_app, windows, this);
        connect(m_info, &FileInfoModel::finished, this, [this] {
            // The edit may have changed what the rows show, so the folder is listed again before
            // the sheet closes.
            refresh();
            showInfo(std::nullopt);
        });
    }
    Q_EMIT infoChanged();
}

// ---- Dragging and dropping ----

std::unique_ptr<PaneDragMime> PaneCommands::dragMime(const QString &rowID) const
{
    // A null result means that no drag starts. Rows of a folder listed as administrator can't be
    // dragged, in line with the commands offered there.
    if (!m_pane || m_pane->listedAsAdmin())
        return nullptr;
    const QList<FileItem> own = itemsOf({rowID});
    if (own.isEmpty())
        return nullptr;
    const FileItem row = own.first();
    // A drag that begins on a selected row takes the whole selection; on any other row it takes
    // that row alone. With a and b selected, dragging a carries both, and dragging c carries only
    // c.
    const QList<FileItem> items = m_pane->selection().contains(rowID) ? m_pane->selectedItems() : own;
    FileDragPayload payload{m_pane->location(), {}};
    QList<QUrl> urls;
    for (const FileItem &item : items) {
        payload.paths << item.path;
        // Local files also travel as URLs, which other programs understand. Server files have no
        // local URL, so they get the fetch below instead.
        if (m_pane->location().isThisDevice())
            urls << QUrl::fromLocalFile(item.path);
    }
    PaneDragMime::Fetch fetch;
    // The fetch covers the one file under the pointer, even if several rows are dragged; the
    // payload still names them all for a drop on a pane. A folder has no fetch.
    if (!m_pane->location().isThisDevice() && !row.isFolder) {
        const FileLocation location = m_pane->location();
        const QPointer<FilesApp> app = m_app;
        fetch = [location, row, app](std::shared_ptr<std::atomic_bool> stop) {
            return DragDownloads::download(location, row, app, std::move(stop));
        };
    }
    return std::make_unique<PaneDragMime>(payload.encoded(), urls, std::move(fetch), row.size);
}

bool PaneCommands::acceptsDrop() const
{
    return m_pane && !m_pane->path().isEmpty() && !m_pane->listedAsAdmin();
}

void PaneCommands::dropRows(const QString &data, bool move)
{
    if (!acceptsDrop() || !m_copier)
        return;
    FileDragPayload payload;
    try {
        // Text that isn't JSON gives an empty object. A payload that can't be decoded is logged
        // and the drop ends without a change.
        payload = FileDragPayload::fromJson(QJsonDocument::fromJson(data.toUtf8()).object());
    } catch (const DecodeError &error) {
        qCInfo(lcPaneCommands) << "a dropped file reference didn't read:" << error.what();
        return;
    }
    // dropRowsSteps() takes the first path without a check, so an empty list has to stop here.
    if (payload.paths.isEmpty())
        return;
    // The target's place and folder are passed as they are at the drop, so moving the pane during
    // the wait doesn't send the files elsewhere.
    runPaneTask(dropRowsSteps(payload.location, payload.paths, m_pane->location(), m_pane->path(), move));
}

// Turns dropped paths into the file items the copier needs by listing their folder again, since a
// drag carries paths alone. The parameters are taken by value because the coroutine lives on after
// its caller has returned.
QCoro::Task<void> PaneCommands::dropRowsSteps(FileLocation from, QStringList paths, FileLocation to, QString folder, bool move)
{
    const QPointer<PaneCommands> self(this);
    const QPointer<FilesApp> app = m_app;
    // Dragged rows come from one pane and so share a folder; the first path is enough to find it.
    const QString source = parentFolder(paths.first());
    QList<FileItem> listed;
    try {
        auto listing = listFolder(from, source, app);
        listed = co_await std::move(listing);
    } catch (const std::exception &error) {
        // A failed listing leaves the list empty, which ends the drop at the check for dropped
        // items below.
        qCInfo(lcPaneCommands) << "the folder of dropped rows couldn't be listed:" << error.what();
    }
    if (!self || !self->m_copier)
        co_return;
    const QSet<QString> wanted(paths.begin(), paths.end());
    QList<FileItem> dropped;
    for (const FileItem &item : std::as_const(listed))
        if (wanted.contains(item.path))
            dropped.append(item);
    // Rows dropped on the folder they came from are left alone, for a move as well as for a copy.
    // Rows that vanished since the drag began were already left out.
    if (dropped.isEmpty() || (from == to && source == folder))
        co_return;
    co_await self->m_copier->start(dropped, from, to, folder, move);
}

void PaneCommands::dropFiles(const QList<QUrl> &urls)
{
    if (!acceptsDrop() || !m_copier)
        return;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // Each file starts a copy of its own, and files from outside are copied, never moved. URLs
        // that aren't local were skipped above.
        const FileItem item = localFileItem(url.toLocalFile());
        runPaneTask(m_copier->start({item}, FileLocation::thisDevice(), m_pane->location(), m_pane->path(), false));
    }
}

void PaneCommands::revealLocalFile(const QString &path)
{
    // The desktop's file manager shows the file selected; without one, its folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // This blocks the calling thread until the file manager answers, for 3000 ms at most. An error
    // and a timeout both come back as something other than a reply message, and lead to the plain
    // folder below.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(parentFolder(path)));
}

FileInfoModel *PaneCommands::infoModel() const
{
    return m_info;
}
