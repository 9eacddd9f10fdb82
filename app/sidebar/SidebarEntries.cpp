/*
 * Keeps the sidebar's flat list of rows in step with the app and turns what is done to a row into
 * calls on the app. Watched signals lead to scheduleRefresh(), which folds a burst of them into
 * one queued refresh(); that builds the whole list anew and hands it to apply(), which edits
 * m_rows to match so that a view keeps the rows that stay. The current row's key goes its own way,
 * through updateCurrentKey(), without waiting for a refresh. Actions find their row by key and
 * leave m_rows alone: what they change shows after a later refresh.
 */
#include "app/sidebar/SidebarEntries.h"

#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"

#include "app/model/AppModel.h"
#include "app/model/GroupFolding.h"
#include "app/model/NoticeDismissals.h"
#include "app/sidebar/DaemonNotices.h"
#include "app/sidebar/SidebarFolding.h"
#include "app/sidebar/SidebarRowMenu.h"
#include "app/sidebar/SidebarRows.h"
#include "app/sidebar/SidebarSelection.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QDir>

SidebarEntries::SidebarEntries(QObject *parent) : QAbstractListModel(parent) {}

SidebarEntries::~SidebarEntries() = default;

AppModel *SidebarEntries::app() const
{
    return m_app;
}

// Everything tied to the old app is disconnected before the new one is watched. The refresh here
// is direct, not queued, so the rows belong to the new app when this returns; listeners to
// appChanged still see the old ones. A null app ends with an empty list.
void SidebarEntries::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    for (const auto &watch : std::as_const(m_appWatch))
        disconnect(watch);
    m_appWatch.clear();
    // Passing null for the signal and the slot drops every link from the connection to this model,
    // the one on its destruction included.
    for (ServerConnection *connection : std::as_const(m_watched))
        disconnect(connection, nullptr, this, nullptr);
    m_watched.clear();
    m_app = app;
    Q_EMIT appChanged();
    watchApp();
    refresh();
    updateCurrentKey();
}

void SidebarEntries::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    scheduleRefresh();
}

void SidebarEntries::setVpnSwitch(bool on)
{
    if (m_vpnSwitch == on)
        return;
    m_vpnSwitch = on;
    Q_EMIT vpnSwitchChanged();
    scheduleRefresh();
}

void SidebarEntries::watchApp()
{
    AppModel *app = m_app;
    if (!app)
        return;
    const auto later = [this] { scheduleRefresh(); };
    const auto current = [this] { updateCurrentKey(); };
    // The loop needs one type for all signals in the braces, so a signal with other parameters has
    // to be connected on its own.
    for (auto signal : {&AppModel::collapsedServersChanged, &AppModel::openArchivesChanged, &AppModel::openForwardsChanged,
                        &AppModel::foldedChatOpeningsChanged, &AppModel::tagFilterChanged, &AppModel::draftChanged})
        m_appWatch << connect(app, signal, this, later);
    // These can move the highlight without changing a row, so they update the key alone. A draft's
    // change is in both lists because it can do both.
    for (auto signal : {&AppModel::selectionChanged, &AppModel::terminalSelectionChanged, &AppModel::filesSelectionChanged,
                        &AppModel::browserSelectionChanged, &AppModel::forwardSelectionChanged, &AppModel::pageChanged,
                        &AppModel::selectedServerIDChanged, &AppModel::showingDraftChanged, &AppModel::draftChanged})
        m_appWatch << connect(app, signal, this, current);
    m_appWatch << connect(&app->store(), &ServerStore::serversChanged, this, later);
    for (auto signal : {&TunnelController::phaseChanged, &TunnelController::workChanged, &TunnelController::reportChanged,
                        &TunnelController::problemChanged, &TunnelController::rowsChanged})
        m_appWatch << connect(&app->tunnel(), signal, this, later);
    for (auto signal : {&DirectTunnel::approvalChanged, &DirectTunnel::failureChanged, &DirectTunnel::serverIDChanged})
        m_appWatch << connect(&app->directTunnel(), signal, this, later);
    m_appWatch << connect(&app->folding(), &GroupFolding::foldedChanged, this, later);
    m_appWatch << connect(&app->notices(), &NoticeDismissals::dismissedChanged, this, later);
    m_appWatch << connect(&app->fileItems(), &FilesItemStore::itemsChanged, this, later);
    m_appWatch << connect(&app->browserItems(), &BrowserItemStore::itemsChanged, this, later);
    m_appWatch << connect(&app->browserAgent(), &BrowserAgent::asksChanged, this, later);
    m_appWatch << connect(&app->forwards(), &ForwardLibrary::forwardsChanged, this, later);
    m_appWatch << connect(&app->forwardRunner(), &ForwardRunner::onChanged, this, later);
    m_appWatch << connect(&app->forwardRunner(), &ForwardRunner::statesChanged, this, later);
    m_appWatch << connect(&app->forwardRunner(), &ForwardRunner::pagesChanged, this, later);
    m_appWatch << connect(&app->chatOpenings(), &ChatOpenings::panesChanged, this, later);
    m_appWatch << connect(&app->chatOpenings(), &ChatOpenings::movedChanged, this, later);
    // Other settings change without a rebuild; the prefix covers a whole family of keys, whatever
    // follows the last dot.
    m_appWatch << connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("chatIcons") || key.startsWith(QLatin1String("setup.lingerOff.")))
            scheduleRefresh();
    });
    // The QPointer is already null when destroyed arrives. The rows are emptied at once, since
    // waiting for a queued refresh would leave rows of a dead app in the view.
    m_appWatch << connect(app, &QObject::destroyed, this, [this] {
        m_watched.clear();
        apply({});
    });
}

// Called for each connection at each refresh, so the set is what keeps a connection from being
// linked twice and its signals from arriving several times.
void SidebarEntries::watchConnection(ServerConnection *connection)
{
    if (m_watched.contains(connection))
        return;
    m_watched.insert(connection);
    const auto later = [this] { scheduleRefresh(); };
    for (auto signal :
         {&ServerConnection::stateChanged, &ServerConnection::helloChanged, &ServerConnection::sessionsChanged,
          &ServerConnection::archivedChanged, &ServerConnection::terminalsListChanged, &ServerConnection::needsLoginChanged,
          &ServerConnection::lingerOffChanged, &ServerConnection::reconnectingChanged, &ServerConnection::quietFailureChanged,
          &ServerConnection::waitingForUnlockChanged, &ServerConnection::restingChanged, &ServerConnection::loginNoticeChanged,
          &ServerConnection::tryingKeysChanged, &ServerConnection::checkingLoginChanged})
        connect(connection, signal, this, later);
    // The address must leave the set: a later connection allocated at the same place would
    // otherwise pass for watched and never be linked.
    connect(connection, &QObject::destroyed, this, [this, connection] {
        m_watched.remove(connection);
        scheduleRefresh();
    });
}

// However many signals arrive before the event loop runs again, one rebuild answers them, and it
// reads the state as it is by then.
void SidebarEntries::scheduleRefresh()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh() in the meantime clears the flag and has done the work, so the
            // queued call then does nothing.
            if (m_pending)
                refresh();
        },
        Qt::QueuedConnection);
}

void SidebarEntries::refresh()
{
    m_pending = false;
    if (!m_app) {
        apply({});
        return;
    }
    SidebarRows::Options options;
    options.search = m_search;
    options.vpnSwitch = m_vpnSwitch;
    options.chatIcons = storedChatIconStyle(Defaults::shared());
    options.homePath = QDir::homePath();
    QList<SidebarRow> next = SidebarRows::build(*m_app, options);
    // Connections are picked up here rather than by a signal of their own; ones already watched
    // are skipped.
    for (ServerConnection *connection : m_app->connections())
        watchConnection(connection);
    apply(std::move(next));
}

// Turns m_rows into next in two passes: rows no longer wanted go first, then the new order is
// walked from the top. Keys must be unique within next, because a row is known by its key alone.
// From A B C D to A D X B: C is removed, D moves up from 2 to 1, X is inserted at 2, and B is then
// in place without a move.
void SidebarEntries::apply(QList<SidebarRow> next)
{
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    for (const SidebarRow &row : next)
        wanted.insert(row.key);

    // Rows that went, in runs from the end.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).key))
            continue;
        // Going from the end keeps the indexes still to be visited valid. The inner loop takes i
        // down to the start of the run, so neighbours leave in a single removal.
        const int last = i;
        while (i > 0 && !wanted.contains(m_rows.at(i - 1).key))
            --i;
        beginRemoveRows({}, i, last);
        m_rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    // Taken after the removals, so it holds just the keys that can be moved; keys inserted below
    // are added as they go in.
    QSet<QString> present;
    for (const SidebarRow &row : std::as_const(m_rows))
        present.insert(row.key);

    // Now every row left is wanted: walk the new order, moving rows up into place and inserting
    // runs of new ones.
    for (int i = 0; i < next.size(); ++i) {
        const QString &key = next.at(i).key;
        if (!present.contains(key)) {
            // Rows above i already match next, so a run of new keys goes in at the same indexes it
            // has there. It ends at the first key the list already has.
            int last = i;
            while (last + 1 < next.size() && !present.contains(next.at(last + 1).key))
                ++last;
            beginInsertRows({}, i, last);
            for (int k = i; k <= last; ++k) {
                m_rows.insert(k, next.at(k));
                present.insert(next.at(k).key);
            }
            endInsertRows();
            i = last;
            continue;
        }
        if (m_rows.at(i).key != key) {
            // The search needs no bound: the key is in present and the slots before i hold other
            // keys, so it must be further down.
            int from = i + 1;
            while (m_rows.at(from).key != key)
                ++from;
            // The source is always below the target, as from starts at i + 1, which keeps clear of
            // the moves onto itself that Qt refuses.
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
        }
        // Same key, other content: the row is updated in place, with no roles named, which tells
        // views that all may have changed. Equal rows emit nothing and are not redrawn.
        if (!(m_rows.at(i) == next.at(i))) {
            m_rows[i] = next.at(i);
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed);
        }
    }
    // Swapping one row for another keeps the number, so this stays silent then.
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

int SidebarEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarEntries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return SidebarRow::kindName(row.kind);
    case KeyRole:
        return row.key;
    case DepthRole:
        return row.depth;
    case ItemKeyRole:
        // Rows without an item or a server give an empty string rather than an invalid value, so
        // delegates can compare it as text.
        return row.item ? row.item->key() : QString();
    case ServerIdRole:
        return row.serverID.isNull() ? QString() : uuidText(row.serverID);
    case RowRole:
        return row.data;
    default:
        return {};
    }
}

QHash<int, QByteArray> SidebarEntries::roleNames() const
{
    return {{KindRole, "kind"},       {KeyRole, "rowKey"},        {DepthRole, "depth"},
            {ItemKeyRole, "itemKey"}, {ServerIdRole, "serverId"}, {RowRole, "row"}};
}

int SidebarEntries::indexOf(const QString &rowKey) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).key == rowKey)
            return i;
    return -1;
}

// The pointer leads into m_rows and holds only until the list next changes; callers that go on to
// change the app copy what they need first. An unknown key gives null.
const SidebarRow *SidebarEntries::rowNamed(const QString &rowKey) const
{
    const int i = indexOf(rowKey);
    return i < 0 ? nullptr : &m_rows.at(i);
}

// An empty key stands for no current row. The key may also name an item that has no row in the
// list, since m_rows is not consulted.
void SidebarEntries::updateCurrentKey()
{
    std::optional<SidebarItem> item;
    if (m_app)
        item = SidebarSelection::current(*m_app);
    const QString key = item ? item->key() : QString();
    if (key == m_currentKey)
        return;
    m_currentKey = key;
    Q_EMIT currentKeyChanged();
}

void SidebarEntries::choose(const QString &rowKey)
{
    const SidebarRow *row = rowNamed(rowKey);
    if (!m_app || !row || !row->item)
        return;
    // Copied because choosing changes the app, and a rebuild set off by that would leave row
    // pointing at replaced data.
    const SidebarItem item = *row->item;
    SidebarSelection::choose(*m_app, item);
}

// The fold is stored through SidebarFolding, not in the row, and kinds without a fold are ignored.
void SidebarEntries::setExpanded(const QString &rowKey, bool expanded)
{
    const SidebarRow *row = rowNamed(rowKey);
    if (!m_app || !row)
        return;
    AppModel &app = *m_app;
    const SidebarRow r = *row;
    switch (r.kind) {
    case SidebarRow::Kind::group:
        SidebarFolding::setGroupExpanded(app, r.data.value(QStringLiteral("group")).toString(), expanded);
        break;
    case SidebarRow::Kind::server:
        SidebarFolding::setServerExpanded(app, r.serverID, expanded);
        break;
    case SidebarRow::Kind::chat:
        // A chat's fold is kept by server and session, so a chat row whose item is no session has
        // nothing to set.
        if (const auto *chat = r.item ? r.item->as<SessionSelection>() : nullptr)
            SidebarFolding::setOpeningsExpanded(app, r.serverID, chat->sessionID, expanded);
        break;
    case SidebarRow::Kind::forwardsGroup:
        SidebarFolding::setForwardsExpanded(app, r.serverID, expanded);
        break;
    case SidebarRow::Kind::archivedGroup:
        SidebarFolding::setArchivedExpanded(app, r.serverID, expanded);
        break;
    default:
        break;
    }
}

// The map is empty when the row is gone or its plan offers nothing, so callers test for that
// before opening a menu.
QVariantMap SidebarEntries::rowMenu(const QString &rowKey, bool fromButton) const
{
    const SidebarRow *row = rowNamed(rowKey);
    const auto plan = row ? SidebarRowMenu::plan(*row, fromButton) : std::nullopt;
    if (!plan)
        return {};
    QVariantMap menu = plan->toVariant();
    // Whether the chats wear wrens (the menu's look entry follows it).
    menu.insert(QStringLiteral("wrens"), storedChatIconStyle(Defaults::shared()) == ChatIconStyle::wrens);
    return menu;
}

void SidebarEntries::runRowAction(const QString &rowKey, const QString &action)
{
    const SidebarRow *row = rowNamed(rowKey);
    if (!m_app || !row)
        return;
    // Only what the row's menu button offers now.
    const auto plan = SidebarRowMenu::plan(*row, true);
    // The plan is made again at the moment of the click, so an action from a menu opened earlier
    // is dropped if the row has since stopped offering it.
    if (!plan || !MenuEntry::actions(plan->extras).contains(action))
        return;
    const SidebarRow r = *row;
    // Only the toggle is told apart by name. The other branches go by the item's type, so a
    // further extra on a terminal or files row would run as the move to the server unless it gets
    // a branch of its own before them.
    if (action == QLatin1String(SidebarRowMenu::toggleOpenings)) {
        setExpanded(rowKey, !r.data.value(QStringLiteral("expanded")).toBool());
    } else if (const auto *terminal = r.item->as<TerminalSelection>()) {
        m_app->moveOpeningToServer(ChatOpening::terminal(r.serverID, terminal->terminalID));
    } else if (const auto *files = r.item->as<FilesSelection>()) {
        m_app->moveOpeningToServer(ChatOpening::files(r.serverID, files->itemID));
    }
}

void SidebarEntries::expandForwards(const QString &serverId)
{
    const auto id = parseUuid(serverId);
    if (!m_app || !id)
        return;
    // The server is opened first because its forwards are listed beneath it; opening only the
    // inner group would leave it out of sight under a folded server.
    SidebarFolding::setServerExpanded(*m_app, *id, true);
    SidebarFolding::setForwardsExpanded(*m_app, *id, true);
}

// Null for an id that does not parse or without an app, so a connection in hand also means m_app
// is set; dismissNotice() relies on this.
ServerConnection *SidebarEntries::connectionOf(const QString &serverId) const
{
    const auto id = parseUuid(serverId);
    return m_app && id ? m_app->existingConnection(*id) : nullptr;
}

void SidebarEntries::dismissNotice(const QString &serverId, const QString &kind)
{
    ServerConnection *connection = connectionOf(serverId);
    const auto notice = DaemonNotices::kindNamed(kind);
    if (connection && notice)
        DaemonNotices::dismiss(m_app->notices(), *notice, *connection);
}

// Unlike dismissing, this takes just the server's id, so it works for a server without a
// connection.
void SidebarEntries::showNoticeAgain(const QString &serverId, const QString &kind)
{
    const auto id = parseUuid(serverId);
    const auto notice = DaemonNotices::kindNamed(kind);
    if (m_app && id && notice)
        m_app->notices().showAgain(*notice, *id);
}

// A sheet name outside the table, an id that does not parse or a server no longer in the store
// leaves the requested sheet as it was.
void SidebarEntries::present(const QString &sheet, const QString &serverId)
{
    static const QHash<QString, SidebarSheet::Kind> kinds{
        {QStringLiteral("setUp"), SidebarSheet::Kind::setUp},
        {QStringLiteral("logIn"), SidebarSheet::Kind::logIn},
        {QStringLiteral("renameServer"), SidebarSheet::Kind::renameServer},
        {QStringLiteral("editConnection"), SidebarSheet::Kind::editConnection},
        {QStringLiteral("checkIdentity"), SidebarSheet::Kind::checkIdentity},
        {QStringLiteral("icon"), SidebarSheet::Kind::icon},
        {QStringLiteral("color"), SidebarSheet::Kind::color},
    };
    const auto id = parseUuid(serverId);
    const auto kind = kinds.constFind(sheet);
    if (!m_app || !id || kind == kinds.constEnd())
        return;
    // The server is read from the store now, so the sheet starts from its current record and not
    // from what the row was built with.
    if (const auto server = m_app->store().server(*id))
        m_app->setRequestedSheet(SidebarSheet::of(*kind, *server));
}
