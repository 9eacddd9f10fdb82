/*
 * Combines this window's own flags with the shared app model's requests and works out from them
 * which sheet and which alert to show. Changes come in as app model signals or setter calls and go
 * out as this object's signals, which carry no values: a listener reads the state back through the
 * getters. Between appear() and disappear() the window follows the selection into its remembered
 * text and takes requests from the app model; outside that time it does neither.
 */
#include "app/window/RootViewState.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "servers/ServerStore.h"

RootViewState::RootViewState(AppModel &app, QObject *parent) : QObject(parent), m_app(app)
{
    connect(&app, &AppModel::selectionChanged, this, &RootViewState::saveSelection);
    // Choosing something in a sidebar shown over the detail puts the sidebar away.
    for (const auto signal : {&AppModel::selectionChanged, &AppModel::showingDraftChanged, &AppModel::terminalSelectionChanged,
                              &AppModel::filesSelectionChanged, &AppModel::browserSelectionChanged,
                              &AppModel::forwardSelectionChanged, &AppModel::pageChanged, &AppModel::selectedServerIDChanged})
        connect(&app, signal, this, &RootViewState::closeFloatingSidebar);
    // So does a sheet or alert coming, as one of its menus asked for it.
    connect(this, &RootViewState::presentationChanged, this, &RootViewState::closeFloatingSidebar);
    connect(&app, &AppModel::selectedServerIDChanged, this, &RootViewState::saveSelection);
    connect(&app, &AppModel::requestedSheetChanged, this, &RootViewState::takeRequestedSheet);
    connect(&app, &AppModel::setUpRequestChanged, this, &RootViewState::takeSetUpRequest);
    // The state behind these signals stays in the app model, where sheet() and alert() read it
    // afresh, so passing the signal on is enough.
    for (const auto signal : {&AppModel::addingServerChanged, &AppModel::terminalProblemChanged, &AppModel::keyRequestGoneChanged,
                              &AppModel::choosingChatServerChanged, &AppModel::showingArchiveChanged, &AppModel::qrLinkChanged,
                              &AppModel::editingForwardChanged, &AppModel::linkProblemChanged, &AppModel::saveProblemChanged})
        connect(&app, signal, this, &RootViewState::presentationChanged);
}

// ---- Sidebar ----

void RootViewState::toggleSidebar()
{
    // Without room only the floating flag changes. m_sidebarShown keeps the earlier choice, so the
    // column comes back as it was left once the window is wide enough.
    if (sidebarFits(m_windowWidth, m_detailMinimum)) {
        m_sidebarShown = !m_sidebarShown;
        m_sidebarFloating = false;
    } else {
        m_sidebarFloating = !m_sidebarFloating;
    }
    Q_EMIT sidebarShownChanged();
}

// A width that leaves exactly the minimum still fits: for a detail of 640, 881 fits (881 - 240 - 1
// = 640) and 880 doesn't.
bool RootViewState::sidebarFits(double windowWidth, double detailMinimum)
{
    // The window's first layout has no width yet: the sidebar stands as the person left it.
    return windowWidth <= 0 || windowWidth - sidebarMinimum - 1 >= detailMinimum;
}

void RootViewState::setRoom(double windowWidth, double detailMinimum)
{
    if (windowWidth == m_windowWidth && detailMinimum == m_detailMinimum)
        return;
    m_windowWidth = windowWidth;
    m_detailMinimum = detailMinimum;
    if (sidebarFits(windowWidth, detailMinimum))
        m_sidebarFloating = false;
    // Sent for a new size even when no flag changed, because sidebarDocked() is worked out from
    // both numbers.
    Q_EMIT sidebarShownChanged();
}

void RootViewState::closeFloatingSidebar()
{
    if (!m_sidebarFloating)
        return;
    m_sidebarFloating = false;
    Q_EMIT sidebarShownChanged();
}

void RootViewState::setSearch(QString text)
{
    if (text == m_search)
        return;
    m_search = std::move(text);
    Q_EMIT searchChanged();
}

// ---- Remembered selection ----

void RootViewState::setSavedSelection(QString text)
{
    if (text == m_savedSelection)
        return;
    m_savedSelection = std::move(text);
    Q_EMIT savedSelectionChanged();
}

RootViewState::Restored RootViewState::parseSelection(const QString &saved)
{
    Restored restored;
    // Split once at the first "/", dropping empty parts; the chat id may hold "/" itself.
    const qsizetype slash = saved.indexOf(QLatin1Char('/'));
    QStringList parts;
    if (slash < 0) {
        if (!saved.isEmpty())
            parts << saved;
    } else {
        for (const QString &part : {saved.left(slash), saved.mid(slash + 1)})
            if (!part.isEmpty())
                parts << part;
    }
    // appear() dereferences serverID whenever chatID is set, so the two are set together here.
    // "<uuid>/a/b" gives the chat "a/b"; a first part that isn't a UUID gives no chat.
    if (parts.size() == 2) {
        if (const auto server = parseUuid(parts[0])) {
            restored.serverID = server;
            restored.chatID = parts[1];
            return restored;
        }
    }
    // "<uuid>/" arrives here with one part, its empty chat id having been dropped. A UUID without
    // the slash restores nothing, so selectionText() has to write the slash for a server page.
    if (saved.endsWith(QLatin1Char('/')))
        restored.serverID = parseUuid(saved.chopped(1));
    return restored;
}

QString RootViewState::selectionText(const AppModel &app)
{
    // The chat is looked at first because a server can be selected along with it, as appear() does
    // when it restores a chat; the server alone would lose the chat.
    if (const auto &chat = app.selection())
        return uuidText(chat->serverID) + QLatin1Char('/') + chat->sessionID;
    if (const auto &server = app.selectedServerID())
        return uuidText(*server) + QLatin1Char('/');
    return {};
}

void RootViewState::saveSelection()
{
    // Only a window on screen remembers; the others keep what they had.
    if (m_shown)
        setSavedSelection(selectionText(m_app));
}

// ---- Coming on screen ----

void RootViewState::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    // A window comes on screen active: only later changes of its activity count.
    m_active = true;
    if (!m_app.selection() && !m_app.selectedServerID()) {
        // Parsed into a local before the app model is touched: m_shown is already true, so a
        // selection signal from the setters below runs saveSelection(), which replaces
        // m_savedSelection.
        const Restored restored = parseSelection(m_savedSelection);
        if (restored.chatID) {
            m_app.setSelection(SessionSelection{*restored.serverID, *restored.chatID});
            m_app.setSelectedServerID(restored.serverID);
        } else {
            m_app.setSelection(std::nullopt);
            m_app.setSelectedServerID(restored.serverID);
        }
    }
    // Needed even when nothing was restored: if the app model already showed something, no signal
    // came, and this window would go on remembering its old selection.
    saveSelection();
    // Requests made while no main window showed are acted on now.
    takeRequestedSheet();
    takeSetUpRequest();
    showRemovedNotice();
    Q_EMIT appeared();
}

void RootViewState::disappear()
{
    m_shown = false;
}

void RootViewState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_app.store().saveNow();
        Q_EMIT deactivated();
        return;
    }
    // Putting off the unlock prompt lasts until this point. With the flag cleared, sheet() can
    // return it again, so listeners are told to look.
    if (m_unlockLater) {
        m_unlockLater = false;
        Q_EMIT presentationChanged();
    }
    Q_EMIT activated();
}

// ---- Other stores ----

void RootViewState::setNeedsUnlock(bool value)
{
    if (value == m_needsUnlock)
        return;
    m_needsUnlock = value;
    Q_EMIT presentationChanged();
}

void RootViewState::setUpdateRequired(bool value)
{
    if (value == m_updateRequired)
        return;
    m_updateRequired = value;
    Q_EMIT presentationChanged();
}

void RootViewState::setRemovedNotice(bool value)
{
    if (value == m_removedNotice)
        return;
    m_removedNotice = value;
    showRemovedNotice();
}

// Called both when the notice changes and when the window appears, so a notice that comes while
// the window is off screen waits for it. The notice itself isn't cleared here: closing the account
// sheet doesn't reopen it at once, but a later appear() does if the notice still stands.
void RootViewState::showRemovedNotice()
{
    if (m_removedNotice && m_shown && !m_showingAccount) {
        m_showingAccount = true;
        Q_EMIT presentationChanged();
    }
}

// ---- Requests ----

void RootViewState::takeRequestedSheet()
{
    if (!m_shown)
        return;
    const auto requested = m_app.requestedSheet();
    if (!requested)
        return;
    // Cleared before the sheet is shown, so another window's handler finds nothing to take. The
    // request is a copy and outlives the clearing.
    m_app.setRequestedSheet(std::nullopt);
    setSidebarSheet(requested);
}

void RootViewState::takeSetUpRequest()
{
    if (!m_shown)
        return;
    const auto server = m_app.setUpRequest();
    if (!server)
        return;
    m_app.setSetUpRequest(std::nullopt);
    setSidebarSheet(SidebarSheet::setUp(*server));
}

void RootViewState::setSidebarSheet(std::optional<SidebarSheet> sheet)
{
    if (sheet == m_sidebarSheet)
        return;
    m_sidebarSheet = std::move(sheet);
    Q_EMIT presentationChanged();
}

// ---- Presentation ----

bool RootViewState::unlockShows() const
{
    return m_needsUnlock && !m_unlockLater && !m_updateRequired;
}

// Worked out from the flags at each call, so a request of lower rank waits rather than being lost:
// showAccount() during the add-server wizard takes effect once no sheet ranked above it is left.
RootViewState::Sheet RootViewState::sheet() const
{
    if (m_app.addingServer())
        return Sheet::addServer;
    if (m_sidebarSheet)
        return Sheet::sidebarSheet;
    if (unlockShows())
        return Sheet::unlock;
    if (m_showingDevice)
        return Sheet::device;
    if (m_app.choosingChatServer())
        return Sheet::chooseServer;
    if (m_showingAccount)
        return Sheet::account;
    if (m_app.showingArchive())
        return Sheet::archive;
    if (m_app.qrLink())
        return Sheet::qrLink;
    if (m_app.editingForward())
        return Sheet::editForward;
    if (m_showingUsage)
        return Sheet::usage;
    return Sheet::none;
}

RootViewState::Alert RootViewState::alert() const
{
    if (m_app.terminalProblem())
        return Alert::terminalProblem;
    if (m_app.keyRequestGone())
        return Alert::keyRequestGone;
    if (m_app.linkProblem())
        return Alert::linkProblem;
    if (m_app.saveProblem())
        return Alert::saveProblem;
    return Alert::none;
}

void RootViewState::present(const SidebarSheet &sheet)
{
    setSidebarSheet(sheet);
}

void RootViewState::dismissSheet()
{
    // Only the sheet now in front is cleared. A second call would close the next one waiting, so
    // call this once for each sheet closed.
    switch (sheet()) {
    case Sheet::none:
        return;
    case Sheet::addServer:
        m_app.setAddingServer(false);
        // Set only if the wizard reported a server through serverAdded(); a cancelled wizard just
        // closes. The value is copied and reset first, so the next wizard can't bring up the same
        // server again.
        if (m_addedServer) {
            const Server added = *m_addedServer;
            m_addedServer.reset();
            setSidebarSheet(SidebarSheet::setUp(added));
        }
        break;
    case Sheet::sidebarSheet:
        setSidebarSheet(std::nullopt);
        break;
    case Sheet::unlock:
        // Closed without unlocking: this window stops asking until it is next made active.
        if (m_needsUnlock)
            m_unlockLater = true;
        break;
    case Sheet::device:
        m_showingDevice = false;
        break;
    case Sheet::chooseServer:
        m_app.setChoosingChatServer(false);
        break;
    case Sheet::account:
        m_showingAccount = false;
        break;
    case Sheet::archive:
        m_app.setShowingArchive(false);
        break;
    case Sheet::qrLink:
        m_app.setQrLink(std::nullopt);
        break;
    case Sheet::editForward:
        m_app.setEditingForward(std::nullopt);
        break;
    case Sheet::usage:
        m_showingUsage = false;
        break;
    }
    // Some cases have already caused this signal through a setter, so listeners may get it twice
    // for one dismissal. The plain flags of this window have no other notice.
    Q_EMIT presentationChanged();
}

void RootViewState::dismissAlert()
{
    // Alerts are ranked apart from sheets, so alert() and sheet() can both name something at the
    // same time.
    switch (alert()) {
    case Alert::none:
        return;
    case Alert::terminalProblem:
        m_app.setTerminalProblem(std::nullopt);
        break;
    case Alert::keyRequestGone:
        m_app.setKeyRequestGone(false);
        break;
    case Alert::linkProblem:
        m_app.setLinkProblem(std::nullopt);
        break;
    case Alert::saveProblem:
        m_app.setSaveProblem(std::nullopt);
        break;
    }
    Q_EMIT presentationChanged();
}

void RootViewState::serverAdded(const Server &server)
{
    m_addedServer = server;
}

void RootViewState::addServer(const QString &group)
{
    // The group goes in first, so it is already in place when setAddingServer() makes the wizard
    // show.
    m_app.setAddingServerGroup(group);
    m_app.setAddingServer(true);
}

void RootViewState::showAccount()
{
    m_showingAccount = true;
    Q_EMIT presentationChanged();
}

void RootViewState::showSettings()
{
    // Sets a flag of this window, not of the app model, so other main windows don't open the sheet
    // too.
    m_showingDevice = true;
    Q_EMIT presentationChanged();
}

void RootViewState::showUsage()
{
    m_showingUsage = true;
    Q_EMIT presentationChanged();
}
