/*
 * Turns one stored files view into live panes and answers what the screen asks about them. The
 * setters, the app's signals and componentComplete() lead to load(), which reads the stored item,
 * builds new panes, a copier and pane commands, swaps them in, and then lists the folders. From
 * then on the panes write their moves back to the store through callbacks. The layout setters
 * don't reload; they call wirePanes(), which tells each side's commands about the other pane and
 * the chat. Most getters compute their answer on demand, so a change must emit the matching signal
 * for QML to read them again.
 */
#include "files/views/FilesViewModel.h"

#include "app/model/AppFiles.h"
#include "app/model/AppModel.h"
#include "app/model/SidebarSheet.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FilesItemStore.h"
#include "files/Transfer.h"
#include "files/TransferQueue.h"
#include "files/views/PaneCommands.h"
#include "files/views/PaneWords.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

FilesViewModel::FilesViewModel(QObject *parent) : QObject(parent) {}

FilesViewModel::~FilesViewModel()
{
    // The load task belongs to this view, so it is cancelled before the members it works with go
    // away.
    m_loading.cancel();
}

void FilesViewModel::setApp(AppModel *app)
{
    // The watches of the earlier app are cut first; otherwise a second setApp() would leave this
    // view reacting to both apps.
    for (const auto &watch : std::as_const(m_appWatches))
        disconnect(watch);
    m_appWatches.clear();
    m_app = app;
    if (!app)
        return;
    m_appWatches << connect(&app->fileItems(), &FilesItemStore::itemsChanged, this, &FilesViewModel::titleChanged)
                 << connect(app, &AppModel::filesGoToChanged, this, &FilesViewModel::goToRequested)
                 << connect(app, &AppModel::filesSelectionChanged, this, [this] {
                        // With a fixed item ID the window's selection doesn't matter, so its
                        // changes lead to no load.
                        if (m_followsSelection)
                            restartLoad();
                    });
    m_appWatches << connect(&app->store(), &ServerStore::serversChanged, this, &FilesViewModel::serversChanged);
    TransferQueue &queue = app->files().transfers();
    // Three signals feed one: rows that come or go, the transfer that ended last, and changes
    // inside a row, such as a transfer that stops running. The counts and notes are computed from
    // the queue, so any of these can change them.
    m_appWatches << connect(&queue, &TransferQueue::countChanged, this, &FilesViewModel::transfersChanged)
                 << connect(&queue, &TransferQueue::lastEndedChanged, this, &FilesViewModel::transfersChanged)
                 << connect(&queue, &QAbstractItemModel::dataChanged, this, &FilesViewModel::transfersChanged);
    // A request seen at the start is no change.
    m_lastGoTo = app->filesGoTo() ? std::optional<QUuid>(app->filesGoTo()->id) : std::nullopt;
    Q_EMIT transfersChanged();
    Q_EMIT titleChanged();
    // The place menus read the servers of this app now, not the empty list of none.
    Q_EMIT serversChanged();
}

void FilesViewModel::componentComplete()
{
    // QML sets the properties one after another before this call, and restartLoad() does nothing
    // until the flag is set. So a view created with several properties loads once, with their
    // final values.
    m_complete = true;
    // An app given earlier through setApp() is kept; otherwise it comes from the QML engine that
    // made this view.
    if (!m_app)
        setApp(EngineApp::of(this));
    restartLoad();
}

void FilesViewModel::setItemID(const QString &id)
{
    if (m_itemID == id)
        return;
    m_itemID = id;
    Q_EMIT itemIDChanged();
    Q_EMIT titleChanged();
    restartLoad();
}

void FilesViewModel::setFollowsSelection(bool value)
{
    if (m_followsSelection == value)
        return;
    m_followsSelection = value;
    // There is no signal of its own for this property: it shares itemIDChanged, since both decide
    // which item is shown.
    Q_EMIT itemIDChanged();
    Q_EMIT titleChanged();
    restartLoad();
}

void FilesViewModel::setInChatPane(bool value)
{
    if (m_inChatPane == value)
        return;
    m_inChatPane = value;
    // The commands are rewired before the signals go out, so QML that reads them in answer already
    // finds the right other pane. The active side is announced too, because active() depends on
    // wide().
    wirePanes();
    Q_EMIT layoutChanged();
    Q_EMIT wideChanged();
    Q_EMIT activeChanged();
}

void FilesViewModel::setChatPaneExpanded(bool value)
{
    if (m_chatPaneExpanded == value)
        return;
    m_chatPaneExpanded = value;
    wirePanes();
    Q_EMIT layoutChanged();
    Q_EMIT wideChanged();
    Q_EMIT activeChanged();
}

void FilesViewModel::setAvailableWidth(double value)
{
    if (m_availableWidth == value)
        return;
    // The width changes at every step of a resize, but the panes are rewired just when the answer
    // of wide() flips. Beside a chat that isn't expanded, going from 600 to 700 crosses
    // bothSidesWidth (680) and rewires; going from 700 to 800 doesn't.
    const bool wasWide = wide();
    m_availableWidth = value;
    if (wide() != wasWide) {
        wirePanes();
        Q_EMIT activeChanged();
        // The note about running transfers is worded by wide(), yet it notifies through
        // transfersChanged.
        Q_EMIT transfersChanged();
    }
    // Sent for every new width, because availableWidth itself notifies through this signal.
    Q_EMIT wideChanged();
}

void FilesViewModel::setChatID(const QString &id)
{
    if (m_chatID == id)
        return;
    m_chatID = id;
    wirePanes();
    Q_EMIT chatChanged();
}

void FilesViewModel::setChatServerID(const QString &id)
{
    if (m_chatServerID == id)
        return;
    m_chatServerID = id;
    wirePanes();
    Q_EMIT chatChanged();
}

std::optional<QUuid> FilesViewModel::shownID() const
{
    // An explicit item ID wins over the selection, even while followsSelection is set.
    if (m_followsSelection && m_itemID.isEmpty())
        return m_app && m_app->filesSelection() ? std::optional<QUuid>(m_app->filesSelection()->itemID) : std::nullopt;
    const QUuid id = QUuid::fromString(m_itemID);
    // An empty or unreadable ID parses to the null UUID, which counts as no item.
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// ---- Loading ----

void FilesViewModel::restartLoad()
{
    // Called by the setters at any time; before the view is complete and has an app there is
    // nothing to load from.
    if (!m_complete || !m_app)
        return;
    const QPointer<FilesViewModel> self(this);
    // A load still under way for the earlier item is cancelled first, so it can't go on filling
    // panes for an item that is no longer shown.
    m_loading.cancel();
    m_loading.restart(shownID().value_or(QUuid()).toString(), "files view load", [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->load();
        (void)handle;
    });
}

void FilesViewModel::goToRequested()
{
    if (!m_app)
        return;
    const auto &request = m_app->filesGoTo();
    const std::optional<QUuid> id = request ? std::optional<QUuid>(request->id) : std::nullopt;
    // Requests are told apart by their own ID, not by the item they name. Two requests for the
    // same item therefore both count, while the same request announced twice is handled once.
    if (id == m_lastGoTo)
        return;
    // Remembered even when the request is for another view's item, so it isn't looked at again
    // here.
    m_lastGoTo = id;
    const std::optional<QUuid> shown = shownID();
    if (!request || !shown || request->itemID != *shown)
        return;
    const QPointer<FilesViewModel> self(this);
    startTask("files view go-to", [self](TaskHandle) -> QCoro::Task<void> {
        // The whole view is loaded again from the store; the end of load() then applies the
        // selection the request asks for.
        if (self)
            co_await self->load();
    });
}

QCoro::Task<void> FilesViewModel::load()
{
    // The function is suspended while folders are listed, and the view may be destroyed meanwhile.
    // After the waits, members are reached through this pointer.
    const QPointer<FilesViewModel> self(this);
    const std::optional<QUuid> id = shownID();
    if (!m_app || !id)
        co_return;
    const std::optional<FilesItem> item = m_app->fileItems().item(*id);
    // A closed item leaves the present panes as they are; closed() tells QML about it.
    if (!item)
        co_return;
    const QPointer<FilesApp> files(&m_app->files());
    auto *left = new FilePane(item->left.location, files, this);
    auto *right = new FilePane(item->right.location, files, this);
    // The stored sort is applied before onMove is set, so restoring it can't be written back to
    // the store as if the user had changed it.
    left->setSort(item->left.sort);
    right->setSort(item->right.sort);
    const QPointer<AppModel> app = m_app;
    const QUuid itemID = item->id;
    // The callback holds the item's ID and a weak app pointer instead of this view, so a pane that
    // moves after the view shows another item still writes to the item it was made for.
    left->onMove = [app, itemID](const FilesPlace &place) {
        if (app)
            app->fileItems().update(itemID, [&](FilesItem &stored) { stored.left = place; });
    };
    right->onMove = [app, itemID](const FilesPlace &place) {
        if (app)
            app->fileItems().update(itemID, [&](FilesItem &stored) { stored.right = place; });
    };
    auto *copier = new FileCopier(files, this);
    const QPointer<FilePane> leftRef(left), rightRef(right);
    // After a copy both sides are listed again, since a move changes the source as well as the
    // target. The weak references matter because a newer load can delete either pane before or
    // between the two refreshes.
    copier->onCopied = [leftRef, rightRef] {
        startTask("files view refresh", [leftRef, rightRef](TaskHandle) -> QCoro::Task<void> {
            if (leftRef)
                co_await leftRef->refresh();
            if (rightRef)
                co_await rightRef->refresh();
        });
    };
    // The new objects are complete before the old ones are given up. deleteLater() puts the
    // deletion off to the event loop, so code of the old objects that is still on the call stack
    // can return first.
    for (QObject *old : {static_cast<QObject *>(m_leftCommands), static_cast<QObject *>(m_rightCommands),
                         static_cast<QObject *>(m_left), static_cast<QObject *>(m_right), static_cast<QObject *>(m_copier)})
        if (old)
            old->deleteLater();
    m_left = left;
    m_right = right;
    m_copier = copier;
    m_leftCommands = new PaneCommands(left, copier, files, this);
    m_rightCommands = new PaneCommands(right, copier, files, this);
    for (PaneCommands *commands : {m_leftCommands.data(), m_rightCommands.data()})
        connect(commands, &PaneCommands::logInRequested, this, [app](const QUuid &serverID) {
            if (!app)
                return;
            // The server is looked up when the request comes, so one deleted since then opens no
            // sheet.
            if (const auto server = app->store().server(serverID))
                app->setRequestedSheet(SidebarSheet::logIn(*server));
        });
    connect(copier, &FileCopier::pendingChanged, this, &FilesViewModel::conflictChanged);
    for (FilePane *pane : {left, right})
        connect(pane, &FilePane::itemsChanged, this, &FilesViewModel::hiddenChanged);
    // The new commands know neither the other pane nor the chat yet, and this must happen before
    // panesChanged shows them to QML.
    wirePanes();
    Q_EMIT panesChanged();
    Q_EMIT activeChanged();
    Q_EMIT hiddenChanged();
    Q_EMIT conflictChanged();

    // The folders are listed one after the other, beginning with the pane that matters most:
    // beside a chat that is the right one, which may be the only one visible, and in a view of its
    // own the left one.
    const QList<std::pair<QPointer<FilePane>, std::optional<QString>>> order = m_inChatPane
        ? QList<std::pair<QPointer<FilePane>, std::optional<QString>>>{{rightRef, item->right.path}, {leftRef, item->left.path}}
        : QList<std::pair<QPointer<FilePane>, std::optional<QString>>>{{leftRef, item->left.path}, {rightRef, item->right.path}};
    for (const auto &[pane, path] : order) {
        // A pane that is gone means a newer load has replaced it, so this one ends.
        if (!pane)
            co_return;
        co_await pane->go(path, false);
    }
    if (!self || !self->m_app || !rightRef)
        co_return;
    // Read again after the waits, as the request may have changed while the folders were listed.
    // The selection is set last because the rows it names have to be listed first.
    const auto &request = self->m_app->filesGoTo();
    if (request && request->itemID == itemID && request->select) {
        rightRef->setSelection({*request->select});
        self->setActive(QStringLiteral("right"));
    }
}

void FilesViewModel::wirePanes()
{
    // The setters call this before the first load too, when there are no commands; load() calls it
    // again once they exist.
    if (!m_leftCommands || !m_rightCommands)
        return;
    // With one side visible the other is passed as null, so the commands stop offering copies and
    // moves to a pane the user can't see.
    m_leftCommands->setOther(wide() ? m_right.data() : nullptr);
    m_rightCommands->setOther(wide() ? m_left.data() : nullptr);
    std::optional<PaneCommands::Chat> chat;
    if (!m_chatID.isEmpty())
        chat = PaneCommands::Chat{m_chatID, QUuid::fromString(m_chatServerID)};
    m_leftCommands->setChat(chat);
    m_rightCommands->setChat(chat);
}

// ---- Active pane ----

QString FilesViewModel::active() const
{
    // The left choice is kept but hidden while the view is narrow. With m_activeLeft set, a chat
    // pane 500 wide answers "right", and widening it to 700 answers "left" again without a call of
    // setActive().
    return m_activeLeft && wide() ? QStringLiteral("left") : QStringLiteral("right");
}

void FilesViewModel::setActive(const QString &side)
{
    // Any text but "left" means the right side.
    const bool left = side == QLatin1String("left");
    if (m_activeLeft == left)
        return;
    m_activeLeft = left;
    Q_EMIT activeChanged();
}

PaneCommands *FilesViewModel::activeCommands() const
{
    return active() == QLatin1String("left") ? m_leftCommands : m_rightCommands;
}

FilePane *FilesViewModel::activePane() const
{
    return active() == QLatin1String("left") ? m_left : m_right;
}

// ---- Title ----

bool FilesViewModel::hasItem() const
{
    const auto id = shownID();
    return m_app && id && m_app->fileItems().item(*id);
}

bool FilesViewModel::closed() const
{
    // Not simply the opposite of hasItem(): with no app or no item chosen both are false, so an
    // empty selection isn't reported as a closed view.
    const auto id = shownID();
    return m_app && id && !m_app->fileItems().item(*id);
}

QString FilesViewModel::title() const
{
    const auto id = shownID();
    const auto item = m_app && id ? m_app->fileItems().item(*id) : std::nullopt;
    return item ? item->title() : tr("Files");
}

QString FilesViewModel::subtitle() const
{
    const auto id = shownID();
    const auto item = m_app && id ? m_app->fileItems().item(*id) : std::nullopt;
    if (!item)
        return {};
    const auto server = m_app->store().server(item->serverID);
    return server ? server->name : QString();
}

void FilesViewModel::rename(const QString &name)
{
    const auto id = shownID();
    const QString trimmed = name.trimmed();
    // A name of nothing but spaces is ignored and the present one stays.
    if (!m_app || !id || trimmed.isEmpty())
        return;
    m_app->fileItems().update(*id, [&](FilesItem &item) {
        item.name = trimmed;
        // Marks the name as given by the user, apart from the name itself.
        item.renamed = true;
    });
}

void FilesViewModel::close()
{
    if (const auto id = shownID(); m_app && id)
        m_app->closeFilesView(*id, true);
}

// ---- Go to Folder ----

void FilesViewModel::setGoToPath(const QString &path)
{
    if (m_goToPath == path)
        return;
    m_goToPath = path;
    Q_EMIT goToChanged();
}

void FilesViewModel::openGoTo(const QString &side)
{
    // An empty side means the active pane, settled here once. The question stays with that pane
    // even if the active side changes while it is open.
    const QString chosen = side.isEmpty() ? active() : side;
    FilePane *pane = chosen == QLatin1String("left") ? m_left : m_right;
    if (!pane)
        return;
    m_goToPath = pane->path();
    m_goingTo = chosen;
    Q_EMIT goToChanged();
}

void FilesViewModel::goToFolder()
{
    FilePane *pane = m_goingTo == QLatin1String("left") ? m_left : m_goingTo == QLatin1String("right") ? m_right : nullptr;
    // The pane and the typed text are taken before cancelGoTo(), which clears m_goingTo. The
    // question thus closes before the pane starts to move, and a call without an open question
    // finds no pane and does nothing.
    const QString typed = m_goToPath;
    cancelGoTo();
    if (pane)
        pane->goToTyped(typed);
}

void FilesViewModel::cancelGoTo()
{
    if (m_goingTo.isEmpty())
        return;
    m_goingTo.clear();
    Q_EMIT goToChanged();
}

// ---- Bottom controls ----

bool FilesViewModel::showHidden() const
{
    // The right pane answers for both, since it is there in every layout and setShowHidden() gives
    // both the same value.
    return m_right && m_right->showHidden();
}

void FilesViewModel::setShowHidden(bool value)
{
    for (FilePane *pane : {m_left.data(), m_right.data()})
        if (pane)
            pane->setShowHidden(value);
    Q_EMIT hiddenChanged();
}

QString FilesViewModel::hiddenLabel() const
{
    return pane_words::hiddenFilesLabel(wide());
}

void FilesViewModel::setShowingTransfers(bool value)
{
    if (m_showingTransfers == value)
        return;
    m_showingTransfers = value;
    Q_EMIT transfersChanged();
}

TransferQueue *FilesViewModel::transfers() const
{
    return m_app ? &m_app->files().transfers() : nullptr;
}

bool FilesViewModel::transferListShown() const
{
    // An empty queue hides the list even while the switch is on, so the list appears by itself
    // with the first transfer.
    return m_showingTransfers && transfers() && transfers()->rowCount() > 0;
}

QString FilesViewModel::transfersLabel() const
{
    return m_showingTransfers ? tr("Hide Transfers") : tr("Transfers");
}

int FilesViewModel::runningCount() const
{
    int running = 0;
    if (TransferQueue *queue = transfers())
        for (const Transfer *transfer : queue->transfers())
            running += transfer->running() ? 1 : 0;
    return running;
}

QString FilesViewModel::transfersHelp() const
{
    return pane_words::transfersHelp(runningCount());
}

QString FilesViewModel::runningNote() const
{
    return pane_words::runningNote(runningCount(), wide());
}

QString FilesViewModel::lastNote() const
{
    const TransferQueue *queue = transfers();
    return queue && queue->lastEnded() ? pane_words::transferNote(*queue->lastEnded()) : QString();
}

bool FilesViewModel::lastNoteFinished() const
{
    const TransferQueue *queue = transfers();
    return queue && queue->lastEnded() && queue->lastEnded()->state() == Transfer::State::finished;
}

QVariantList FilesViewModel::servers() const
{
    QVariantList out;
    if (!m_app)
        return out;
    QList<Server> servers = m_app->store().servers();
    // Named groups come before the empty one, and named groups are compared by name. The sort is
    // stable, so servers within a group keep the store's order. Groups "", "Work", "Home" come out
    // as "Home", "Work", "".
    std::stable_sort(servers.begin(), servers.end(), [](const Server &a, const Server &b) {
        if (a.group.isEmpty() != b.group.isEmpty())
            return b.group.isEmpty();
        return a.group < b.group;
    });
    // Starts as no value rather than an empty string, so the first server always opens a section,
    // even one without a group.
    std::optional<QString> group;
    for (const Server &server : servers) {
        // Each group's section opens with its name ("Servers" for the group without one).
        if (group != server.group) {
            group = server.group;
            out.append(QVariantMap{{QStringLiteral("header"), true},
                                   {QStringLiteral("name"), server.group.isEmpty() ? tr("Servers") : server.group}});
        }
        out.append(QVariantMap{{QStringLiteral("id"), server.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("name"), server.name},
                               {QStringLiteral("header"), false}});
    }
    return out;
}

// ---- Name conflicts ----

QString FilesViewModel::conflictTitle() const
{
    return m_copier ? m_copier->conflictTitle() : QString();
}

QStringList FilesViewModel::conflictButtons() const
{
    // Without a waiting plan the count is 0, and the labels are made for that.
    const int conflicts = m_copier && m_copier->pending() ? int(m_copier->pending()->conflicts.size()) : 0;
    return pane_words::conflictButtons(conflicts);
}

QString FilesViewModel::conflictMessage() const
{
    return pane_words::conflictMessage();
}

void FilesViewModel::resolveConflict(int button)
{
    if (!m_copier || !m_copier->pending())
        return;
    // A copy, so the plan handed to resolve() stays whole even if the copier drops its pending one
    // while it works.
    const FileCopier::Plan plan = *m_copier->pending();
    switch (button) {
    case 0:
        m_copier->resolve(plan, ConflictChoice::replace);
        break;
    case 1:
        m_copier->resolve(plan, ConflictChoice::keepBoth);
        break;
    case 2:
        m_copier->resolve(plan, ConflictChoice::skip);
        break;
    default:
        m_copier->cancel();
        break;
    }
}
