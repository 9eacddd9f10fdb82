/*
 * Stands between QML and the window state, the app model and the window manager: getters read from
 * them and actions are passed on to them. Completion builds the state, the chat action host and,
 * if the window manager asks for it, the background tasks, then wires their signals to this
 * object's own. The detail is a snapshot, taken again on the app changes connected there, while
 * sheets and alerts are read live from the state. Until an app model is found, the getters give
 * fallbacks and actions that need the state or the app do nothing.
 */
#include "app/window/views/RootViewModel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/model/RootViewTasks.h"
#include "app/window/RootViewState.h"
#include "app/window/views/WindowManager.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserItemStore.h"
#include "chat/screens/SessionActionHost.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {
// Gives QML the enumerator's own name, so renaming an enumerator changes the text QML sees. The
// enum must be registered with Qt's meta-object system; a value without a key gives an empty
// string.
template <typename E>
QString enumText(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// Indexed by SidebarSheet::Kind, so the order here must match that enum. It is used in both
// directions: present() finds "editConnection" at index 3 and casts 3 to a Kind, and
// sidebarSheetKind() turns that Kind back into "editConnection".
const char *const sheetKinds[] = {"setUp", "logIn", "renameServer", "editConnection", "checkIdentity",
                                  "icon",  "color", "tunnelNotice", "copyKey"};
} // namespace

RootViewModel::RootViewModel(QObject *parent) : QObject(parent) {}

RootViewModel::~RootViewModel() = default;

// With the default key this is "windowState.main.selection". Two windows with the same
// restorationKey would overwrite each other's selection.
QString RootViewModel::settingsKey() const
{
    return QStringLiteral("windowState.") + m_restorationKey + QStringLiteral(".selection");
}

QObject *RootViewModel::actions() const
{
    return m_actions;
}

// QML may read this before componentComplete has set m_app, and a CONSTANT property is not
// announced again, so the app is then looked up on the spot.
QObject *RootViewModel::appObject() const
{
    return m_app ? m_app : EngineApp::of(this);
}

// Runs once QML has set the initial properties, so settingsKey() already sees the window's
// restorationKey. The state is made only after the app is found: code that has checked m_state may
// use m_app without a check of its own.
void RootViewModel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_state = new RootViewState(*m_app, this);
    // Restored before the save below is connected, so that loading the selection does not write it
    // straight back.
    m_state->setSavedSelection(Defaults::shared().stringValue(settingsKey()).value_or(QString()));
    connect(m_state, &RootViewState::savedSelectionChanged, this,
            [this] { Defaults::shared().setString(settingsKey(), m_state->savedSelection()); });
    connect(m_state, &RootViewState::sidebarShownChanged, this, &RootViewModel::sidebarShownChanged);
    connect(m_state, &RootViewState::searchChanged, this, &RootViewModel::searchChanged);
    connect(m_state, &RootViewState::presentationChanged, this, &RootViewModel::presentationChanged);
    // The account's prompts follow the sync service.
    SyncService *sync = &m_app->sync();
    m_state->setNeedsUnlock(sync->needsUnlock());
    m_state->setRemovedNotice(sync->removedNotice().has_value());
    // The state is the context object as well as the captured pointer, so the connection ends with
    // it and the lambda cannot run on a deleted state.
    connect(sync, &SyncService::needsUnlockChanged, m_state,
            [state = m_state, sync] { state->setNeedsUnlock(sync->needsUnlock()); });
    connect(sync, &SyncService::removedNoticeChanged, m_state,
            [state = m_state, sync] { state->setRemovedNotice(sync->removedNotice().has_value()); });
    // A required update keeps the account's unlock prompt away.
    m_state->setUpdateRequired(m_app->appStatus().updateRequired());
    connect(&m_app->appStatus(), &AppStatus::changed, m_state,
            [state = m_state, status = &m_app->appStatus()] { state->setUpdateRequired(status->updateRequired()); });
    // Stays null without a QML engine or a window manager. The action host is made all the same,
    // but it is then not served and no background work starts.
    WindowManager *windows = nullptr;
    if (QQmlEngine *engine = qmlEngine(this))
        windows = WindowManager::of(*engine);
    m_actions = new SessionActionHost(*m_app, this);
    if (windows)
        windows->serve(m_actions);
    // Bindings that read actions before this point got null and need to read it again.
    Q_EMIT actionsChanged();
    // The app's background work starts and stops with the main windows the host shows.
    if (windows && windows->startsBackgroundWork) {
        m_tasks = new RootViewTasks(m_app, this);
        m_tasks->looksCheck = RootViewTasks::dailyLooksCheck(m_app);
        // appearIn() sets m_tasksWaitForFrame before it lets the state appear, so this start is
        // skipped and the first frame starts the tasks instead. After a plain appear() with no
        // frame awaited they start here.
        connect(m_state, &RootViewState::appeared, m_tasks, [this] {
            if (!m_tasksWaitForFrame)
                m_tasks->appear();
        });
        connect(m_state, &RootViewState::activated, m_tasks, &RootViewTasks::sceneActivated);
        connect(m_state, &RootViewState::deactivated, m_tasks, &RootViewTasks::sceneDeactivated);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_tasks, &RootViewTasks::applicationWillTerminate);
    }
    // Made whether or not this window starts background work. The manager is looked up at each
    // appearance rather than captured.
    connect(m_state, &RootViewState::appeared, this, [this] {
        if (QQmlEngine *engine = qmlEngine(this))
            if (WindowManager *manager = WindowManager::of(*engine))
                manager->noteMainWindowAppeared();
    });
    // One loop can take these signals because their pointers have the same type; a signal with
    // other parameters needs its own connect. The page and showingDetail signals belong here
    // because showsOverview and detailPushed, though read live from the app, are announced by
    // detailChanged.
    for (const auto signal : {&AppModel::showingDraftChanged, &AppModel::draftChanged, &AppModel::selectionChanged,
                              &AppModel::terminalSelectionChanged, &AppModel::filesSelectionChanged,
                              &AppModel::browserSelectionChanged, &AppModel::forwardSelectionChanged, &AppModel::pageChanged,
                              &AppModel::selectedServerIDChanged, &AppModel::showingDetailChanged})
        connect(m_app, signal, this, &RootViewModel::refreshDetail);
    connect(&m_app->store(), &ServerStore::serversChanged, this, &RootViewModel::refreshDetail);
    connect(&m_app->store(), &ServerStore::serversChanged, this, &RootViewModel::presentationChanged);
    connect(&m_app->store(), &ServerStore::serversChanged, this, &RootViewModel::windowTitleChanged);
    // The title is worked out from the detail. This is connected before the first refreshDetail()
    // below, so that call announces the title too.
    connect(this, &RootViewModel::detailChanged, this, &RootViewModel::windowTitleChanged);
    connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, &RootViewModel::refreshDetail);
    refreshDetail();
    // Bindings read before the state existed hold its defaults: a sheet asked for before the window
    // was made would never show.
    Q_EMIT sidebarShownChanged();
    Q_EMIT searchChanged();
    Q_EMIT presentationChanged();
}

// Replaces the snapshot before announcing it, since the detail getters read m_detail as soon as
// the signal reaches them.
void RootViewModel::refreshDetail()
{
    m_detail = MainWindowDetail::of(*m_app);
    Q_EMIT detailChanged();
}

bool RootViewModel::sidebarShown() const
{
    // With no state yet the sidebar counts as shown, and sidebarDocked() answers the same way, so
    // early bindings agree with each other.
    return !m_state || m_state->sidebarShown();
}

QString RootViewModel::search() const
{
    return m_state ? m_state->search() : QString();
}

void RootViewModel::setSearch(const QString &text)
{
    if (m_state)
        m_state->setSearch(text);
}

QString RootViewModel::detailKind() const
{
    return MainWindowDetail::kindName(m_detail.kind);
}

// The first part that is set decides, with the chat asked first and the plain server page last. A
// detail with none of these parts gives an empty string.
QString RootViewModel::detailServerID() const
{
    std::optional<QUuid> id;
    if (m_detail.chat)
        id = m_detail.chat->selection.serverID;
    else if (m_detail.terminal)
        id = m_detail.terminal->serverID;
    else if (m_detail.files)
        id = m_detail.files->serverID;
    else if (m_detail.browser)
        id = m_detail.browser->serverID;
    else if (m_detail.forward)
        id = m_detail.forward->serverID;
    else if (m_detail.server)
        id = m_detail.server->id;
    return id ? uuidText(*id) : QString();
}

QString RootViewModel::detailChatID() const
{
    return m_detail.chat ? m_detail.chat->selection.sessionID : QString();
}

QString RootViewModel::detailTerminalID() const
{
    return m_detail.terminal ? m_detail.terminal->terminalID : QString();
}

QString RootViewModel::detailItemID() const
{
    return m_detail.browser ? uuidText(m_detail.browser->itemID) : QString();
}

bool RootViewModel::detailIsDraft() const
{
    return m_detail.chat && m_detail.chat->kind == ChatTarget::Kind::draft;
}

QString RootViewModel::windowTitle() const
{
    return m_app ? m_detail.windowTitle(*m_app) : MainWindowDetail::windowTitle(std::nullopt, QString());
}

QString RootViewModel::trayChatID() const
{
    return m_detail.trayChatID.value_or(QString());
}

bool RootViewModel::showsOverview() const
{
    return m_app && m_app->page() == AppModel::Page::servers;
}

bool RootViewModel::detailPushed() const
{
    return m_app && m_app->showingDetail();
}

QString RootViewModel::sheet() const
{
    return m_state ? enumText(m_state->sheet()) : QStringLiteral("none");
}

// The cast Kind indexes sheetKinds directly, with no range check: a new Kind needs its entry there
// before it can be shown.
QString RootViewModel::sidebarSheetKind() const
{
    if (!m_state || !m_state->sidebarSheet())
        return {};
    return QString::fromLatin1(sheetKinds[static_cast<int>(m_state->sidebarSheet()->kind)]);
}

QString RootViewModel::sidebarSheetID() const
{
    return m_state && m_state->sidebarSheet() ? m_state->sidebarSheet()->id() : QString();
}

QString RootViewModel::sheetServerID() const
{
    return m_state && m_state->sidebarSheet() ? uuidText(m_state->sidebarSheet()->server.id) : QString();
}

QString RootViewModel::sheetServerName() const
{
    return m_state && m_state->sidebarSheet() ? m_state->sidebarSheet()->server.name : QString();
}

QString RootViewModel::sheetKeyFingerprint() const
{
    return m_state && m_state->sidebarSheet() && m_state->sidebarSheet()->key ? m_state->sidebarSheet()->key->fingerprint
                                                                              : QString();
}

QString RootViewModel::addingServerGroup() const
{
    return m_app ? m_app->addingServerGroup() : QString();
}

QString RootViewModel::alert() const
{
    return m_state ? enumText(m_state->alert()) : QStringLiteral("none");
}

// The alert comes from the state but the link problem from the app, so the problem is tested again
// here; if it has already gone, the title is empty.
QString RootViewModel::alertTitle() const
{
    if (!m_state)
        return {};
    switch (m_state->alert()) {
    case RootViewState::Alert::terminalProblem:
        return QCoreApplication::translate("RootView", "Couldn't open a terminal");
    case RootViewState::Alert::keyRequestGone:
        return QCoreApplication::translate("RootView", "That key request was already answered or has expired.");
    case RootViewState::Alert::linkProblem:
        return m_app->linkProblem()
            ? QCoreApplication::translate("RootView", "Couldn't Open %1").arg(browser::hostAndPort(m_app->linkProblem()->url))
            : QString();
    case RootViewState::Alert::saveProblem:
        return QCoreApplication::translate("RootView", "Couldn't save your changes");
    case RootViewState::Alert::none:
        break;
    }
    return {};
}

// An answered or expired key request has no message, as its title already says everything.
QString RootViewModel::alertMessage() const
{
    if (!m_state)
        return {};
    switch (m_state->alert()) {
    case RootViewState::Alert::terminalProblem:
        return m_app->terminalProblem().value_or(QString());
    case RootViewState::Alert::saveProblem:
        return m_app->saveProblem().value_or(QString());
    case RootViewState::Alert::linkProblem:
        return m_app->linkProblem() ? m_app->linkProblem()->message : QString();
    case RootViewState::Alert::keyRequestGone:
    case RootViewState::Alert::none:
        break;
    }
    return {};
}

void RootViewModel::toggleSidebar()
{
    if (m_state)
        m_state->toggleSidebar();
}

bool RootViewModel::sidebarDocked() const
{
    return !m_state || m_state->sidebarDocked();
}

bool RootViewModel::sidebarFloating() const
{
    return m_state && m_state->sidebarFloating();
}

void RootViewModel::setRoom(double windowWidth, double detailMinimum)
{
    if (m_state)
        m_state->setRoom(windowWidth, detailMinimum);
}

void RootViewModel::closeFloatingSidebar()
{
    if (m_state)
        m_state->closeFloatingSidebar();
}

// Noted even without a state, because the frame callback in appearIn() reads it to see whether the
// view is still there.
void RootViewModel::appear()
{
    m_appeared = true;
    if (m_state)
        m_state->appear();
}

// With tasks that have not started, the first call sets the wait flag, connects to one frame and
// then appears at once, without the tasks. When the frame arrives the flag is cleared and the
// tasks start. A second call before that frame finds the flag set and adds no other connection.
// Without a window or tasks this is just appear().
void RootViewModel::appearIn(QQuickWindow *window)
{
    if (window && !m_tasksWaitForFrame && m_tasks && !m_tasks->appeared()) {
        m_tasksWaitForFrame = true;
        // Queued: the frame is reported from the thread that renders it.
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                m_tasksWaitForFrame = false;
                // The view may have disappeared while the frame was queued; the tasks then stay
                // stopped, and a later appearIn() waits for a new frame.
                if (m_appeared && m_tasks)
                    m_tasks->appear();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    appear();
}

// Clearing m_appeared keeps a frame that is still awaited from starting the tasks for a view that
// has gone. The wait flag is left alone, since its connection is still pending.
void RootViewModel::disappear()
{
    m_appeared = false;
    if (m_state)
        m_state->disappear();
    if (m_tasks)
        m_tasks->disappear();
}

void RootViewModel::setActive(bool active)
{
    if (m_state)
        m_state->setActive(active);
}

void RootViewModel::dismissSheet()
{
    if (m_state)
        m_state->dismissSheet();
}

void RootViewModel::dismissAlert()
{
    if (m_state)
        m_state->dismissAlert();
}

// Changes only the app model; the window follows through showingDetailChanged, which leads to
// refreshDetail().
void RootViewModel::goBack()
{
    if (m_app)
        m_app->setShowingDetail(false);
}

void RootViewModel::addServer(const QString &group)
{
    if (m_state)
        m_state->addServer(group);
}

// The ID is looked up in the app again, and a server that is not found there opens no sheet.
void RootViewModel::serverAdded(const QString &serverID)
{
    if (!m_state || !m_app)
        return;
    if (const std::optional<Server> server = m_app->server(QUuid::fromString(serverID)))
        m_state->serverAdded(*server);
}

void RootViewModel::newSession(const QString &serverID)
{
    if (!m_app)
        return;
    if (const auto server = m_app->store().server(parseUuid(serverID)))
        m_app->newChat(server);
}

// Does nothing for an unknown server, and nothing for a kind that is not in sheetKinds. The kind
// is matched exactly, including its case.
void RootViewModel::present(const QString &kind, const QString &serverID)
{
    if (!m_state)
        return;
    const auto server = m_app->store().server(parseUuid(serverID));
    if (!server)
        return;
    for (int i = 0; i < int(std::size(sheetKinds)); ++i)
        if (kind == QLatin1String(sheetKinds[i]))
            m_state->present(SidebarSheet::of(static_cast<SidebarSheet::Kind>(i), *server));
}

void RootViewModel::showAccount()
{
    if (m_state)
        m_state->showAccount();
}

void RootViewModel::showSettings()
{
    if (m_state)
        m_state->showSettings();
}

void RootViewModel::showUsage()
{
    if (m_state)
        m_state->showUsage();
}

// Goes to the window manager and not to the window state as showSettings() does, so it needs a QML
// engine but no app model.
void RootViewModel::openSettingsWindow()
{
    if (QQmlEngine *engine = qmlEngine(this))
        if (WindowManager *windows = WindowManager::of(*engine))
            windows->openSettings();
}

void RootViewModel::openUsageWindow()
{
    if (QQmlEngine *engine = qmlEngine(this))
        if (WindowManager *windows = WindowManager::of(*engine))
            windows->openUsage();
}

void RootViewModel::setUpServer(const QString &serverID)
{
    present(QStringLiteral("setUp"), serverID);
}

void RootViewModel::editConnection(const QString &serverID)
{
    present(QStringLiteral("editConnection"), serverID);
}
