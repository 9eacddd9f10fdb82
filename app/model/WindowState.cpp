/*
 * Changes the main window's state by one pattern: a setter stores a value that differs, then emits
 * the app model's signal for it, with showingDetailChanged() where showingDetail() reads that
 * value. The five item setters call one another with an empty value, so setting one item clears
 * the rest. The operations further down combine these setters and leave a shown draft first. Three
 * sidebar sets are loaded from the settings at construction and written back by their setters.
 */
#include "app/model/WindowState.h"

#include "app/model/GroupFolding.h"
#include "app/model/RecentChats.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "servers/ServerStore.h"

#include <QJsonArray>

namespace {
const QString collapsedKey = QStringLiteral("sidebar.collapsedServers");
const QString openForwardsKey = QStringLiteral("sidebar.openForwards");
const QString foldedOpeningsKey = QStringLiteral("sidebar.foldedChatOpenings");

// The strings stored under `key`; empty when the value is missing or not an array.
QStringList storedStrings(const Defaults &defaults, const QString &key)
{
    QStringList out;
    if (const auto array = defaults.arrayValue(key))
        for (const auto &value : *array)
            if (value.isString())
                out << value.toString();
    return out;
}

// Text that doesn't parse as a UUID is left out, so it is also gone from the settings after the
// set's next write.
UuidSet storedIDs(const Defaults &defaults, const QString &key)
{
    UuidSet out;
    for (const auto &text : storedStrings(defaults, key))
        if (const auto id = parseUuid(text))
            out.insert(*id);
    return out;
}

// Tells the caller whether to emit a signal. T is deduced from both arguments, so the value must
// have exactly the field's type; a bare std::nullopt wouldn't compile here.
template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
} // namespace

// The saved sets go straight into the members, past the setters, so loading them emits no signal
// and writes nothing back.
WindowState::WindowState(AppModel &app, Defaults &defaults)
    : m_app(app),
      m_defaults(defaults),
      m_collapsedServers(storedIDs(defaults, collapsedKey)),
      m_openForwards(storedIDs(defaults, openForwardsKey))
{
    const auto folded = storedStrings(defaults, foldedOpeningsKey);
    m_foldedChatOpenings = TextSet(folded.begin(), folded.end());
}

// ---- Item selections ----

void WindowState::setSelection(OptionalSessionSelection value)
{
    const bool changed = assign(m_selection, value);
    if (changed) {
        // Listeners called directly from here may still find another item selected: the other four
        // are cleared further down.
        Q_EMIT m_app.selectionChanged();
        Q_EMIT m_app.showingDetailChanged();
        m_app.recentChats().dwellOn(value);
    }
    // An empty value stops here, which ends the mutual calls: setting a chat calls
    // setTerminalSelection() with nothing, and that returns before it could call back. A chat that
    // was already selected does go on, so its server's group is unfolded again.
    if (!value)
        return;
    setTerminalSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setForwardSelection(std::nullopt);
    setBrowserSelection(std::nullopt);
    revealServerGroup(value->serverID);
}

void WindowState::setTerminalSelection(OptionalTerminalSelection value)
{
    if (assign(m_terminalSelection, value)) {
        Q_EMIT m_app.terminalSelectionChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
    if (!value)
        return;
    setSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setForwardSelection(std::nullopt);
    setBrowserSelection(std::nullopt);
}

void WindowState::setFilesSelection(OptionalFilesSelection value)
{
    if (assign(m_filesSelection, value)) {
        Q_EMIT m_app.filesSelectionChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
    if (!value)
        return;
    setSelection(std::nullopt);
    setTerminalSelection(std::nullopt);
    setForwardSelection(std::nullopt);
    setBrowserSelection(std::nullopt);
}

void WindowState::setBrowserSelection(OptionalBrowserSelection value)
{
    if (assign(m_browserSelection, value))
        Q_EMIT m_app.browserSelectionChanged();
    if (!value)
        return;
    setSelection(std::nullopt);
    setTerminalSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setForwardSelection(std::nullopt);
}

void WindowState::setForwardSelection(OptionalForwardSelection value)
{
    if (assign(m_forwardSelection, value)) {
        Q_EMIT m_app.forwardSelectionChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
    if (!value)
        return;
    setSelection(std::nullopt);
    setTerminalSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setBrowserSelection(std::nullopt);
}

void WindowState::clearItemSelections()
{
    setSelection(std::nullopt);
    setTerminalSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setForwardSelection(std::nullopt);
    setBrowserSelection(std::nullopt);
}

void WindowState::setSelectedServerID(OptionalUuid value)
{
    if (assign(m_selectedServerID, value)) {
        Q_EMIT m_app.selectedServerIDChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
}

void WindowState::setPage(std::optional<AppModel::Page> value)
{
    if (assign(m_page, value)) {
        Q_EMIT m_app.pageChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
}

void WindowState::setDraft(SessionModel *value)
{
    // m_draft is a QPointer, so a draft deleted elsewhere reads as null here; clearing it then is
    // no change and emits nothing.
    SessionModel *old = m_draft;
    if (old == value)
        return;
    m_draft = value;
    Q_EMIT m_app.draftChanged();
    Q_EMIT m_app.showingDetailChanged();
    // A draft that no connection adopted is this model's alone. One whose first message is still
    // making the chat on its daemon finishes first: the connection adopts it, or it goes then.
    if (!old || old->parent() != &m_app)
        return;
    if (!old->isCreating()) {
        // deleteLater() keeps the object alive until control is back in the event loop, so code
        // still running on it can finish.
        old->deleteLater();
        return;
    }
    AppModel *app = &m_app;
    // Both conditions are read when creating ends, since by then a connection may have become the
    // parent or the draft may have been set again; in either case it stays. With the draft itself
    // as context, the connection ends with it.
    QObject::connect(old, &SessionModel::isCreatingChanged, old, [old, app] {
        if (!old->isCreating() && old->parent() == app && app->draft() != old)
            old->deleteLater();
    });
}

void WindowState::setShowingDraft(bool value)
{
    if (assign(m_showingDraft, value)) {
        Q_EMIT m_app.showingDraftChanged();
        Q_EMIT m_app.showingDetailChanged();
    }
}

// ---- Sidebar ----

namespace {
void writeIDs(Defaults &defaults, const QString &key, const UuidSet &ids)
{
    QJsonArray array;
    for (const auto &id : ids)
        array.append(uuidText(id));
    defaults.setValue(key, array);
}
} // namespace

void WindowState::setCollapsedServers(UuidSet value)
{
    // The value is moved into assign(), so the write reads the member, which holds the right set
    // either way. The signal comes last: listeners find the settings up to date.
    const bool changed = assign(m_collapsedServers, std::move(value));
    writeIDs(m_defaults, collapsedKey, m_collapsedServers);
    if (changed)
        Q_EMIT m_app.collapsedServersChanged();
}

void WindowState::setOpenForwards(UuidSet value)
{
    const bool changed = assign(m_openForwards, std::move(value));
    writeIDs(m_defaults, openForwardsKey, m_openForwards);
    if (changed)
        Q_EMIT m_app.openForwardsChanged();
}

void WindowState::setFoldedChatOpenings(TextSet value)
{
    const bool changed = assign(m_foldedChatOpenings, std::move(value));
    m_defaults.setValue(foldedOpeningsKey, QJsonArray::fromStringList(m_foldedChatOpenings.values()));
    if (changed)
        Q_EMIT m_app.foldedChatOpeningsChanged();
}

// Defines a setter for state kept in memory only. The type is passed along because assign() needs
// it to match the member's. Each use expands to a whole function, so no semicolon follows it.
#define PLAIN_SETTER(Setter, member, signal, Type) \
    void WindowState::Setter(Type value)           \
    {                                              \
        if (assign(member, std::move(value)))      \
            Q_EMIT m_app.signal();                 \
    }

PLAIN_SETTER(setOpenArchives, m_openArchives, openArchivesChanged, UuidSet)
PLAIN_SETTER(setRevealedForward, m_revealedForward, revealedForwardChanged, OptionalUuid)
PLAIN_SETTER(setTagFilter, m_tagFilter, tagFilterChanged, OptionalText)
PLAIN_SETTER(setShowingArchive, m_showingArchive, showingArchiveChanged, bool)
PLAIN_SETTER(setChoosingChatServer, m_choosingChatServer, choosingChatServerChanged, bool)
PLAIN_SETTER(setChoosingServerFor, m_choosingServerFor, choosingServerForChanged, AppModel::NewThing)
PLAIN_SETTER(setAddingServer, m_addingServer, addingServerChanged, bool)
PLAIN_SETTER(setAddingServerGroup, m_addingServerGroup, addingServerGroupChanged, QString)
PLAIN_SETTER(setEditingForward, m_editingForward, editingForwardChanged, OptionalForwardEditing)
PLAIN_SETTER(setQrLink, m_qrLink, qrLinkChanged, OptionalLinkQR)
PLAIN_SETTER(setLinkProblem, m_linkProblem, linkProblemChanged, OptionalLinkProblem)
PLAIN_SETTER(setFilesGoTo, m_filesGoTo, filesGoToChanged, OptionalFilesGoTo)
PLAIN_SETTER(setTerminalProblem, m_terminalProblem, terminalProblemChanged, OptionalText)
PLAIN_SETTER(setSaveProblem, m_saveProblem, saveProblemChanged, OptionalText)
PLAIN_SETTER(setSetUpRequest, m_setUpRequest, setUpRequestChanged, OptionalServer)
PLAIN_SETTER(setKeyRequestGone, m_keyRequestGone, keyRequestGoneChanged, bool)
PLAIN_SETTER(setRequestedSheet, m_requestedSheet, requestedSheetChanged, OptionalSidebarSheet)

#undef PLAIN_SETTER

// ---- Operations ----

void WindowState::openChat(const SessionSelection &chat)
{
    if (m_showingDraft)
        leaveDraft();
    // setSelection() would clear these too, but only after its signal; clearing them first lets
    // listeners of selectionChanged() find no terminal, Files view or forward selected.
    setTerminalSelection(std::nullopt);
    setFilesSelection(std::nullopt);
    setForwardSelection(std::nullopt);
    leaveKeyPages();
    setSelectedServerID(chat.serverID);
    setSelection(chat);
}

// The item selections have to go as well, because currentServer() prefers a selected chat's server
// to the one set here.
void WindowState::showServer(const QUuid &serverID)
{
    if (m_showingDraft)
        leaveDraft();
    clearItemSelections();
    leaveKeyPages();
    setSelectedServerID(serverID);
}

void WindowState::showPage(AppModel::Page page)
{
    if (m_showingDraft)
        leaveDraft();
    clearItemSelections();
    setSelectedServerID(std::nullopt);
    setPage(page);
}

// Takes the window off these two pages only; another page, such as servers, stays set.
void WindowState::leaveKeyPages()
{
    if (m_page == AppModel::Page::keys || m_page == AppModel::Page::access)
        setPage(std::nullopt);
}

// Hides the draft but keeps one with content, so that it can be shown again. Two spaces and no
// attachments count as empty and the draft is dropped; the same text with one image keeps it.
void WindowState::leaveDraft()
{
    setShowingDraft(false);
    SessionModel *draft = m_draft;
    if (!draft)
        return;
    const bool empty = draft->composerText().trimmed().isEmpty() && draft->composerImages().isEmpty()
        && draft->composerFiles().isEmpty() && draft->composerPastes().isEmpty();
    if (empty)
        setDraft(nullptr);
}

void WindowState::revealServerGroup(const QUuid &serverID)
{
    if (const auto record = m_app.store().server(serverID))
        m_app.folding().setFolded(record->group, false);
}

// A selected chat decides before the selected server: with a chat on server A and server B
// selected, the store is asked for A.
std::optional<Server> WindowState::currentServer() const
{
    if (m_selection)
        return m_app.store().server(m_selection->serverID);
    return m_app.store().server(m_selectedServerID);
}

bool WindowState::showingDetail() const
{
    // An empty optional differs from any page, so the answer is also false when no page is set.
    if (m_page != AppModel::Page::servers)
        return false;
    return (m_showingDraft && m_draft) || m_selection || m_terminalSelection || m_filesSelection || m_forwardSelection
        || m_selectedServerID;
}

// Only false does anything, since true doesn't say what to show. Afterwards showingDetail() is
// false, because each thing it asks about besides the page is cleared; the page itself stays.
void WindowState::setShowingDetail(bool value)
{
    if (value)
        return;
    if (m_showingDraft)
        leaveDraft();
    clearItemSelections();
    setSelectedServerID(std::nullopt);
}
