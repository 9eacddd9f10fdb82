/*
 * Turns a raised action into something to show or into work on a server. setAction stores the
 * action; startAction then carries it out and clears it, fills the rename field, or leaves it in
 * place for dialog or sheetKind to describe. confirm, chooseFolder and chooseSwitchButton take the
 * person's answers and pass them to the performers. Those run as tasks, hold the app, host and
 * connection through QPointers because these can go during an await, and report failures through
 * setProblem or the log.
 */
#include "chat/screens/SessionActionHost.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "chat/screens/ServerCredentials.h"
#include "chat/screens/SessionMenu.h"
#include "chat/screens/SessionSettings.h"
#include "chat/screens/ConnectChatSheet.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Replies.h"
#include "files/FilesItemStore.h"
#include "files/FolderPicker.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ConnectionErrors.h"

using namespace SessionActions;

namespace {

// Gives every entry the list of indexes that leads to it from the top menu, so that choose can
// find it again in m_menu. The third child of the second entry gets [1, 2]. The recursion ends at
// entries without children.
QVariantList entryMaps(const QList<SessionMenuEntry> &entries, const QVariantList &prefix)
{
    QVariantList list;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SessionMenuEntry &e = entries.at(i);
        QVariantList path = prefix;
        path << int(i);
        // Indexed by the number of the entry's kind, so the texts must stay in the order of that
        // enum.
        static const char *const kinds[] = {"button", "divider", "submenu"};
        list << QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kinds[int(e.kind)])},
                            {QStringLiteral("title"), e.title},
                            {QStringLiteral("symbol"), e.symbol},
                            {QStringLiteral("key"), e.key},
                            {QStringLiteral("enabled"), e.enabled},
                            {QStringLiteral("destructive"), e.destructive},
                            {QStringLiteral("help"), e.help},
                            {QStringLiteral("path"), path},
                            {QStringLiteral("children"), entryMaps(e.children, path)}};
    }
    return list;
}

} // namespace

SessionActionHost::SessionActionHost(AppModel &app, QObject *parent) : QObject(parent), m_app(&app) {}

SessionActionHost::~SessionActionHost() = default;

AppModel &SessionActionHost::app() const
{
    return *m_app;
}

QString SessionActionHost::leftArchivedText()
{
    return QStringLiteral("The chat was archived but not deleted: it's still in the archive.");
}

// Equality decides whether actionChanged goes out, while the id decides whether the action starts.
// Raising a rename of chat c1 with title A and then with title B is a change, but the id stays
// rename-c1, so startAction does not run again and what was typed in the field stays.
void SessionActionHost::setAction(std::optional<SessionAction> value)
{
    const QString before = actionID();
    const bool same = m_action == value;
    // A real change takes the request that answerRequest laid ready, or clears the last one when
    // there is none. This comes before the signal, so a connect sheet built in response already
    // gets the right request.
    if (!same)
        m_request = std::exchange(m_nextRequest, std::nullopt);
    m_action = std::move(value);
    if (!same)
        Q_EMIT actionChanged();
    // startAction may call setAction again to clear the action. That inner call finds nothing to
    // start and returns.
    if (actionID() != before)
        startAction();
}

void SessionActionHost::setNewTitle(const QString &value)
{
    if (m_newTitle == value)
        return;
    m_newTitle = value;
    Q_EMIT newTitleChanged();
}

void SessionActionHost::setPendingSwitch(std::optional<AgentSwitch> value)
{
    if (m_pendingSwitch == value)
        return;
    m_pendingSwitch = std::move(value);
    // The old choice belongs to the previous switch, so it is dropped before anyone hears of the
    // new one. refreshSwitchChoice then fills it and signals again, or does nothing when the
    // switch was cleared.
    m_switchChoice.reset();
    Q_EMIT pendingSwitchChanged();
    refreshSwitchChoice();
}

void SessionActionHost::setProblem(std::optional<QString> value)
{
    if (m_problem == value)
        return;
    m_problem = std::move(value);
    Q_EMIT problemChanged();
}

// ---- Reaction to a new action ----

void SessionActionHost::startAction()
{
    // Clearing an action also leads here, and this return ends it.
    if (!m_action || !m_app)
        return;
    // The copy is needed because the pointers below point into it and are still read after
    // setAction has emptied m_action.
    const SessionAction action = *m_action;
    // The rename cases only fill the field. The action stays set, so dialog shows it until confirm
    // or dismiss.
    if (const auto *a = action.as<Rename>())
        setNewTitle(a->title);
    else if (const auto *a = action.as<RenameTerminal>())
        setNewTitle(a->title);
    else if (const auto *a = action.as<RenameFiles>())
        setNewTitle(a->name);
    else if (const auto *a = action.as<RenameForward>())
        setNewTitle(a->name);
    else if (const auto *a = action.as<SwitchAgent>()) {
        // The action is cleared first; from here on the switch lives in m_pendingSwitch, which has
        // its own prompt.
        setAction(std::nullopt);
        setPendingSwitch(a->change);
    } else if (const auto *a = action.as<Stop>()) {
        // Cleared before the request starts, so nothing stays up while the server answers. A
        // failure arrives later through setProblem.
        setAction(std::nullopt);
        const QString chat = a->chat.sessionID;
        runOnServer(a->chat.serverID, [chat](ServerConnection &c) -> QCoro::Task<void> {
            using Method = DaemonMethods::SessionCancel;
            const QString method = QString::fromLatin1(Method::name);
            const SessionParams params{chat};
            co_await c.request<NoResult>(method, params);
        });
    } else if (const auto *a = action.as<Close>()) {
        // An idle chat closes at once. With a working agent the action stays set and dialog asks
        // first; Archive and a busy terminal below follow the same pattern.
        if (!a->working) {
            setAction(std::nullopt);
            performClose(a->chat);
        }
    } else if (const auto *a = action.as<Archive>()) {
        if (!a->working) {
            setAction(std::nullopt);
            performArchive(a->chat);
        }
    } else if (const auto *a = action.as<Fork>()) {
        setAction(std::nullopt);
        performFork(a->chat);
    } else if (const auto *a = action.as<Restore>()) {
        setAction(std::nullopt);
        const QString chat = a->chat.sessionID;
        runOnServer(a->chat.serverID, [chat](ServerConnection &c) -> QCoro::Task<void> { co_await c.unarchive(chat); });
    } else if (const auto *a = action.as<CloseTerminal>()) {
        if (!a->busy) {
            setAction(std::nullopt);
            performCloseTerminal(a->terminal);
        }
    } else if (const auto *a = action.as<CloseFiles>()) {
        setAction(std::nullopt);
        m_app->closeFilesView(a->files.itemID, true);
    }
}

// ---- What shows ----

ActionDialog SessionActionHost::dialog() const
{
    // Stays at its default kind for actions that ask nothing, such as the sheets. confirm then
    // carries nothing out for them and only dismisses.
    ActionDialog d;
    if (!m_action)
        return d;
    // Each text below is filled by a single arg call, so a name that itself contains %1 is shown
    // as typed and not expanded again.
    const auto quoted = [](const QString &name) { return QStringLiteral("\u201C%1\u201D").arg(name); };
    const auto rename = [&](QString title, QString label, QString message) {
        d.kind = ActionDialog::Kind::rename;
        d.title = std::move(title);
        d.fieldLabel = std::move(label);
        d.message = std::move(message);
        d.confirmTitle = QStringLiteral("Rename");
    };
    // Inside this method the name hides the member function confirm.
    const auto confirm = [&](QString title, QString message, QString button, bool destructive) {
        d.kind = ActionDialog::Kind::confirm;
        d.title = std::move(title);
        d.message = std::move(message);
        d.confirmTitle = std::move(button);
        d.destructive = destructive;
    };
    // The busy and working tests below are the other half of those in startAction: what ran there
    // at once has no question here.
    const SessionAction &action = *m_action;
    if (action.is<Rename>())
        rename(QStringLiteral("Rename Chat"), QStringLiteral("Title"), {});
    else if (action.is<RenameTerminal>())
        rename(QStringLiteral("Rename Terminal"), QStringLiteral("Title"),
               QStringLiteral("Leave it empty to follow the shell's own title."));
    else if (action.is<RenameFiles>())
        rename(QStringLiteral("Rename"), QStringLiteral("Name"), {});
    else if (action.is<RenameForward>())
        rename(QStringLiteral("Rename Forwarding"), QStringLiteral("Name"), {});
    else if (const auto *a = action.as<DeleteForward>())
        confirm(QStringLiteral("Delete %1?").arg(quoted(a->name)),
                QStringLiteral("It's removed from all your devices, and stops here."), QStringLiteral("Delete"), true);
    else if (const auto *a = action.as<CloseTerminal>(); a && a->busy)
        confirm(QStringLiteral("Close %1?").arg(quoted(a->title)),
                a->program ? QStringLiteral("%1 is still running.").arg(*a->program)
                           : QStringLiteral("A program is still running in it."),
                QStringLiteral("Close Terminal"), true);
    else if (const auto *a = action.as<Archive>(); a && a->working)
        confirm(QStringLiteral("Archive this chat while the agent is working?"),
                QStringLiteral("The agent stops where it is. The chat goes to the archive, where you can restore it."),
                QStringLiteral("Archive"), false);
    else if (const auto *a = action.as<Delete>())
        confirm(QStringLiteral("Delete %1 for good?").arg(quoted(a->title)),
                QStringLiteral("Its history is removed from %1.").arg(a->serverName), QStringLiteral("Delete"), true);
    else if (const auto *a = action.as<DeleteChat>())
        confirm(QStringLiteral("Delete %1?").arg(quoted(a->title)),
                QStringLiteral("Its history goes for good. Archive keeps it instead."), QStringLiteral("Delete"), true);
    else if (const auto *a = action.as<Close>(); a && a->working)
        confirm(QStringLiteral("Close this chat while the agent is working?"),
                QStringLiteral("The agent stops where it is. The history stays, and your next message starts it again."),
                QStringLiteral("Close Chat"), true);
    return d;
}

QVariantMap SessionActionHost::dialogMap() const
{
    const ActionDialog d = dialog();
    // Indexed by the number of ActionDialog::Kind, so the three texts must keep the order of that
    // enum.
    static const char *const kinds[] = {"", "rename", "confirm"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[int(d.kind)])},
            {QStringLiteral("title"), d.title},
            {QStringLiteral("message"), d.message},
            {QStringLiteral("fieldLabel"), d.fieldLabel},
            {QStringLiteral("confirmTitle"), d.confirmTitle},
            {QStringLiteral("destructive"), d.destructive}};
}

// An empty text means that no sheet is up. sheetItem builds on this list, so a kind added here
// also gets a sheet item.
QString SessionActionHost::sheetKind() const
{
    if (!m_action)
        return {};
    if (m_action->is<Settings>())
        return QStringLiteral("settings");
    if (m_action->is<Connect>())
        return QStringLiteral("connect");
    if (m_action->is<Connections>())
        return QStringLiteral("connections");
    if (m_action->is<Look>())
        return QStringLiteral("look");
    if (m_action->is<Move>())
        return QStringLiteral("move");
    return {};
}

QVariantMap SessionActionHost::lookChat() const
{
    if (!m_action || !m_action->is<Look>())
        return {};
    const SessionSelection &chat = m_action->as<Look>()->chat;
    return {{QStringLiteral("serverID"), uuidText(chat.serverID)}, {QStringLiteral("sessionID"), chat.sessionID}};
}

QVariantMap SessionActionHost::sheetChat() const
{
    const auto item = sheetItem();
    if (!item)
        return {};
    return {{QStringLiteral("serverID"), uuidText(item->selection.serverID)},
            {QStringLiteral("sessionID"), item->selection.sessionID}};
}

QObject *SessionActionHost::appModel() const
{
    return m_app.data();
}

std::optional<SheetItem> SessionActionHost::sheetItem() const
{
    // A sheet kind that is not empty also proves that m_action is set, which the lines below
    // depend on.
    if (sheetKind().isEmpty())
        return std::nullopt;
    if (const auto *a = m_action->as<Move>())
        return SheetItem{a->chat, a->folder};
    // Settings, Connect, Connections and Look all have a chat, so the optional holds a value. A
    // sheet kind for an action without a chat would break this dereference.
    return SheetItem{*m_action->chat(), QString()};
}

// Makes the model on the first call and returns the same one while the action's id stays the same,
// so reading it repeatedly does not start the settings over. Null means that there is nothing to
// show.
SessionSettings *SessionActionHost::settingsModel()
{
    if (!m_action || !m_action->is<Settings>() || !m_app)
        return nullptr;
    if (m_settings && m_settingsFor == actionID())
        return m_settings;
    // The view that is closing may still use the old model, so it is deleted only once control is
    // back in the event loop.
    if (m_settings)
        m_settings->deleteLater();
    const SessionSelection chat = m_action->as<Settings>()->chat;
    SessionModel *model = m_app->connection(chat.serverID).model(chat.sessionID);
    if (!model)
        return nullptr;
    m_settings = new SessionSettings(*m_app, model, chat.serverID, this);
    // Remembered together with the model; the test above compares it to tell whether the model
    // still fits the action.
    m_settingsFor = actionID();
    m_settings->appear();
    return m_settings;
}

ConnectChatSheet *SessionActionHost::connectModel()
{
    if (!m_action || !m_action->is<Connect>() || !m_app)
        return nullptr;
    // The id includes the edited connection, so going from connect-c1 to connect-c1-k9 builds a
    // new sheet, while the same id keeps the sheet and what was entered in it.
    if (m_connect && m_connectFor == actionID())
        return m_connect;
    if (m_connect)
        m_connect->deleteLater();
    const Connect &connect = *m_action->as<Connect>();
    // A connection removed meanwhile leaves a sheet for a new one.
    const auto editing = connect.editing.isEmpty() ? std::nullopt : m_app->chatConnections().connection(connect.editing);
    // m_request is the relay request this sheet answers, if answerRequest raised the action; for a
    // sheet opened in another way it is empty.
    m_connect = new ConnectChatSheet(*m_app, connect.chat, editing, m_request, std::nullopt, this);
    m_connectFor = actionID();
    m_connect->load();
    return m_connect;
}

void SessionActionHost::answerRequest(const RelayRequest &request)
{
    // Must be set before setAction, which moves it into m_request as the action changes.
    m_nextRequest = request;
    setAction(Connect{SessionSelection{request.serverID, request.sessionID}});
    // When the same Connect action was already up, setAction did not take the request. It is
    // dropped here so that it can't attach itself to a later, unrelated action.
    m_nextRequest.reset();
}

void SessionActionHost::answerRequest(const QString &serverID, const QString &sessionID, const QString &requestID)
{
    if (!m_app)
        return;
    // All three ids must match. A request that is no longer in the relay's list opens nothing.
    for (const RelayRequest &request : m_app->relay().requests())
        if (request.serverID == QUuid(serverID) && request.sessionID == sessionID && request.requestID == requestID) {
            // A copy goes on, so the request does not depend on the list while the signals of
            // setAction run.
            answerRequest(RelayRequest(request));
            return;
        }
}

AgentSwitchPrompt SessionActionHost::switchPrompt() const
{
    return AgentSwitchPrompt::make(m_pendingSwitch, m_switchChoice, m_app->keys());
}

QVariantMap SessionActionHost::switchPromptMap() const
{
    const AgentSwitchPrompt prompt = switchPrompt();
    // The buttons keep the prompt's order, because chooseSwitchButton gets back a position in this
    // list.
    QVariantList buttons;
    for (const auto &b : prompt.buttons)
        buttons << QVariantMap{{QStringLiteral("title"), b.title},
                               {QStringLiteral("cancel"), b.does == AgentSwitchPrompt::Button::Does::cancel}};
    return {{QStringLiteral("title"), prompt.title},
            {QStringLiteral("message"), prompt.message},
            {QStringLiteral("buttons"), buttons}};
}

void SessionActionHost::refreshSwitchChoice()
{
    if (!m_pendingSwitch || !m_app)
        return;
    // The dialog gets a first choice from what is known now and need not wait for the server. The
    // task below reads the server's keys and works the choice out again.
    m_switchChoice = m_pendingSwitch->keyChoice(*m_app);
    Q_EMIT pendingSwitchChanged();
    QPointer<SessionActionHost> self(this);
    // Kept by value to recognise the same switch after the wait.
    const AgentSwitch pending = *m_pendingSwitch;
    startTask("agent switch dialog keys", [self, pending](TaskHandle) -> QCoro::Task<void> {
        if (!self || !self->m_app)
            co_return;
        try {
            // The returned list is not used; the call matters because it updates the keys known
            // for the connection.
            co_await listCredentials(self->m_app->connection(pending.selection.serverID));
        } catch (...) {
            // A failed read only goes to the log. The task goes on and works out the choice with
            // the keys known so far.
            qCInfo(lcChat, "reading the server's keys for the agent switch dialog failed: %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
        // During the wait the person may have answered or another switch may have come up. A late
        // reply must not change the choice of a different switch.
        if (!self || !self->m_app || self->m_pendingSwitch != pending)
            co_return;
        // The same choice leaves the dialog's buttons as they are: made again, a click landing on
        // one as the keys came would be lost.
        auto choice = pending.keyChoice(*self->m_app);
        if (choice == self->m_switchChoice)
            co_return;
        self->m_switchChoice = std::move(choice);
        Q_EMIT self->pendingSwitchChanged();
    });
}

// ---- The person's answers ----

void SessionActionHost::confirm()
{
    // Without an app nothing can be carried out, but the dialog still has to go.
    if (!m_action || !m_app) {
        dismiss();
        return;
    }
    // The pointers below point into this copy, so they stay valid whatever the steps do to
    // m_action.
    const SessionAction action = *m_action;
    // What runs depends on the dialog that the action calls for at this moment, so an action
    // without one is not carried out by accident.
    const ActionDialog shown = dialog();
    if (shown.kind == ActionDialog::Kind::rename) {
        confirmRename();
    } else if (shown.kind == ActionDialog::Kind::confirm) {
        if (const auto *a = action.as<DeleteForward>()) {
            // The forward is deselected before it is removed, so the selection does not go on
            // naming something that is gone. Another selected forward stays selected.
            const auto selected = m_app->forwardSelection();
            if (selected && *selected == a->forward)
                m_app->setForwardSelection(std::nullopt);
            // The saved forward is removed below without waiting for this task, so the task takes
            // the id along and not the saved record.
            QPointer<AppModel> app(m_app);
            const QUuid forwardID = a->forward.forwardID;
            startTask("stop a deleted forward", [app, forwardID](TaskHandle) -> QCoro::Task<void> {
                if (app)
                    co_await app->forwardRunner().stop(forwardID);
            });
            m_app->forwards().remove(forwardID);
        } else if (const auto *a = action.as<CloseTerminal>()) {
            performCloseTerminal(a->terminal);
        } else if (const auto *a = action.as<Archive>()) {
            performArchive(a->chat);
        } else if (const auto *a = action.as<Delete>()) {
            // True stands for a chat that is already in the archive. DeleteChat passes false, and
            // performDelete then archives the chat first.
            performDelete(a->chat, true);
        } else if (const auto *a = action.as<DeleteChat>()) {
            performDelete(a->chat, false);
        } else if (const auto *a = action.as<Close>()) {
            performClose(a->chat);
        }
    }
    // Has to come last, since confirmRename still reads m_action. It also closes the dialog when a
    // blank name left everything unchanged.
    dismiss();
}

void SessionActionHost::confirmRename()
{
    // Relies on confirm having checked m_action and m_app.
    const SessionAction action = *m_action;
    if (const auto *a = action.as<Rename>()) {
        // Trimmed before the test, so a title of spaces only counts as empty and the chat keeps
        // the title it has.
        const QString title = m_newTitle.trimmed();
        if (title.isEmpty())
            return;
        const QString chat = a->chat.sessionID;
        runOnServer(a->chat.serverID, [chat, title](ServerConnection &c) -> QCoro::Task<void> {
            // The reference may no longer be valid after the await, so the reply goes in through
            // this pointer.
            QPointer<ServerConnection> link(&c);
            using Method = DaemonMethods::SessionRename;
            const QString method = QString::fromLatin1(Method::name);
            const Method::Params params{chat, title};
            // The reply carries the changed session. Putting it into the connection's list shows
            // the new title without a refresh.
            const auto reply = co_await c.request<SessionReply>(method, params);
            if (link)
                link->replaceSession(reply.session);
        });
    } else if (const auto *a = action.as<RenameTerminal>()) {
        const QString title = m_newTitle.trimmed(); // empty: the terminal follows the shell's title
        const QString terminal = a->terminal.terminalID;
        runOnServer(a->terminal.serverID,
                    [terminal, title](ServerConnection &c) -> QCoro::Task<void> { co_await c.renameTerminal(terminal, title); });
    } else if (const auto *a = action.as<RenameFiles>()) {
        const QString name = m_newTitle.trimmed();
        if (name.isEmpty())
            return;
        m_app->fileItems().update(a->files.itemID, [&name](FilesItem &item) {
            item.name = name;
            item.renamed = true;
        });
    } else if (const auto *a = action.as<RenameForward>()) {
        // Line breaks are folded like every other rename: trimmed at both ends, none kept inside.
        QString name = m_newTitle;
        // "web\nproxy" becomes "web proxy". Both characters are replaced separately, so a \r\n
        // pair leaves two spaces. Trimming comes after, so that a break at either end disappears
        // as well.
        name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        name = name.trimmed();
        if (name.isEmpty())
            return;
        // The forward may have been removed while the dialog was up. Then nothing is put back, and
        // the rename does not bring it to life again.
        if (auto forward = m_app->forwards().forward(a->forward.forwardID)) {
            forward->name = name;
            m_app->forwards().put(*forward);
        }
    }
}

void SessionActionHost::dismiss()
{
    setAction(std::nullopt);
}

void SessionActionHost::chooseFolder(const QString &path)
{
    // The item is derived from m_action, so it must be read before dismiss clears it. If the
    // action is no longer a move, the folder is ignored.
    if (const auto item = sheetItem(); item && m_action && m_action->is<Move>())
        moveChat(*item, path);
    dismiss();
}

FolderPicker *SessionActionHost::makeFolderPicker()
{
    const auto item = sheetItem();
    if (!item || !m_action || !m_action->is<Move>() || !m_app)
        return nullptr;
    // Each call makes a new picker, unlike settingsModel and connectModel, which keep theirs for
    // the same action. The previous one is deleted from the event loop.
    if (m_picker)
        m_picker->deleteLater();
    m_picker = new FolderPicker(FolderPicker::listerFor(m_app->connection(item->selection.serverID)), QStringLiteral("Move Chat"),
                                false, item->folder, this);
    // The chosen folder leads to moveChat and then to dismiss, which ends the sheet.
    connect(m_picker, &FolderPicker::chosen, this, &SessionActionHost::chooseFolder);
    return m_picker;
}

void SessionActionHost::chooseSwitchButton(int index)
{
    if (!m_pendingSwitch)
        return;
    // The prompt is built from m_pendingSwitch and m_switchChoice, and setPendingSwitch clears
    // both. So the prompt and the switch are copied before that call.
    const AgentSwitchPrompt prompt = switchPrompt();
    AgentSwitch change = *m_pendingSwitch;
    setPendingSwitch(std::nullopt);
    // The prompt has closed by now, whatever the answer. With three buttons, an index of 3 or -1
    // counts as no answer and nothing is switched.
    if (index < 0 || index >= prompt.buttons.size())
        return;
    const auto &button = prompt.buttons.at(index);
    if (button.does == AgentSwitchPrompt::Button::Does::cancel)
        return;
    // Only this kind of button carries a way of its own; with other buttons the switch keeps the
    // way it came with.
    if (button.does == AgentSwitchPrompt::Button::Does::chooseWay)
        change.way = button.way;
    performSwitch(change);
}

// ---- Menus ----

QVariantList SessionActionHost::chatMenu(const QString &serverID, const QString &sessionID, bool showsRename, bool wrens)
{
    if (!m_app)
        return {};
    // The entries with their actions stay here, and QML gets plain maps with paths. The three menu
    // methods share m_menu, so choose refers to the menu that was made last.
    m_menu = SessionMenu::entries(*m_app, SessionSelection{QUuid(serverID), sessionID}, showsRename, wrens);
    return entryMaps(m_menu, {});
}

QVariantList SessionActionHost::terminalMenu(const QString &serverID, const QString &terminalID)
{
    if (!m_app)
        return {};
    m_menu = TerminalMenu::entries(*m_app, TerminalSelection{QUuid(serverID), terminalID});
    return entryMaps(m_menu, {});
}

QVariantList SessionActionHost::filesMenu(const QString &serverID, const QString &itemID)
{
    if (!m_app)
        return {};
    m_menu = FilesMenu::entries(*m_app, FilesSelection{QUuid(serverID), QUuid(itemID)});
    return entryMaps(m_menu, {});
}

void SessionActionHost::choose(const QVariantList &path)
{
    // The path [1, 2] goes to the second entry and then to its third child. An index outside its
    // level, for instance from a longer menu that has since been replaced, does nothing, and
    // neither does an empty path.
    const QList<SessionMenuEntry> *level = &m_menu;
    const SessionMenuEntry *entry = nullptr;
    for (const QVariant &step : path) {
        const int i = step.toInt();
        if (!level || i < 0 || i >= level->size())
            return;
        entry = &level->at(i);
        level = &entry->children;
    }
    if (entry)
        perform(*entry);
}

void SessionActionHost::perform(const SessionMenuEntry &entry)
{
    // Dividers, submenus and disabled buttons can be reached by a path too, so they are turned
    // away here.
    if (!entry.enabled || entry.kind != SessionMenuEntry::Kind::button)
        return;
    switch (entry.does) {
    case SessionMenuEntry::Does::raise:
        if (entry.action)
            raise(*entry.action);
        return;
    case SessionMenuEntry::Does::openWindow:
        Q_EMIT openWindowRequested(entry.group, uuidText(entry.serverID), entry.targetID);
        return;
    case SessionMenuEntry::Does::copyID:
        Q_EMIT copyRequested(entry.targetID);
        return;
    case SessionMenuEntry::Does::markRead:
    case SessionMenuEntry::Does::markUnread:
        // Both cases share this call; the comparison gives true for markRead and false for
        // markUnread.
        markRead(SessionSelection{entry.serverID, entry.targetID}, entry.does == SessionMenuEntry::Does::markRead);
        return;
    case SessionMenuEntry::Does::nothing:
        return;
    }
}

void SessionActionHost::fork(const QString &serverID, const QString &sessionID)
{
    raise(Fork{SessionSelection{QUuid(serverID), sessionID}});
}

void SessionActionHost::openSettings(const QString &serverID, const QString &sessionID)
{
    raise(Settings{SessionSelection{QUuid(serverID), sessionID}});
}

void SessionActionHost::connectChat(const QString &serverID, const QString &sessionID)
{
    raise(Connect{SessionSelection{QUuid(serverID), sessionID}});
}

void SessionActionHost::editConnection(const QString &connectionID)
{
    if (!m_app)
        return;
    // A connection that is no longer saved opens nothing. Otherwise its id goes along as the
    // edited one, and connectModel looks it up again when the sheet is built.
    if (const auto connection = m_app->chatConnections().connection(connectionID))
        raise(Connect{SessionSelection{connection->a.serverID, connection->a.sessionID}, connection->id});
}

// ---- Performers ----

void SessionActionHost::runOnServer(const QUuid &serverID, ServerOperation operation,
                                    std::function<QString(const QString &)> wording)
{
    if (!m_app)
        return;
    // The task may start or resume after the connection or this host has gone, so it holds both
    // through QPointers.
    QPointer<ServerConnection> connection(&m_app->connection(serverID));
    QPointer<SessionActionHost> self(this);
    startTask("session action", [self, connection, operation, wording](TaskHandle) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            // A lost connection takes the same route as a failed request, so the person sees a
            // message in both cases.
            if (!connection)
                throw CoreError::notConnected();
            // A lambda coroutine reads its captures from the lambda object and not from its own
            // frame, so the operation must stay alive until this await ends.
            co_await operation(*connection);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self) {
            const QString words = describeConnectionError(failure);
            // The wording function, when given, gets the described error and returns the text to
            // show. A success leaves an earlier problem as it is.
            self->setProblem(wording ? wording(words) : words);
        }
    });
}

void SessionActionHost::performArchive(const SessionSelection &chat)
{
    const QString id = chat.sessionID;
    // The selection is left alone here, unlike in performClose and performDelete.
    runOnServer(chat.serverID, [id](ServerConnection &c) -> QCoro::Task<void> { co_await c.archive(id); });
}

void SessionActionHost::performClose(const SessionSelection &chat)
{
    // Deselected before the request goes out, so the chat is no longer the open one while it
    // closes. Another selected chat stays open.
    if (m_app->selection() == chat)
        m_app->setSelection(std::nullopt);
    const QString id = chat.sessionID;
    runOnServer(chat.serverID, [id](ServerConnection &c) -> QCoro::Task<void> {
        QPointer<ServerConnection> link(&c);
        using Method = DaemonMethods::SessionClose;
        const QString method = QString::fromLatin1(Method::name);
        const SessionParams params{id};
        co_await c.request<NoResult>(method, params);
        if (!link)
            co_return;
        // The close has already succeeded here. A failed refresh is caught on the spot, because
        // runOnServer would otherwise report it as a failed close.
        try {
            co_await link->refresh();
        } catch (...) {
            qCInfo(lcChat, "refreshing the lists after closing a chat failed (the next refresh catches up): %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
    });
}

void SessionActionHost::performDelete(const SessionSelection &chat, bool archived)
{
    // As in performClose, the chat is deselected before the server begins to remove it.
    if (m_app->selection() == chat)
        m_app->setSelection(std::nullopt);
    const QString id = chat.sessionID;
    const QUuid server = chat.serverID;
    QPointer<AppModel> app(m_app);
    // Whether the archive step of a live chat's deletion went through.
    auto archivedHere = std::make_shared<bool>(false);
    // A live chat is deleted in two steps, archive and then delete, and the wording depends on how
    // far they got. If the archive step fails, only the error shows. If the delete step fails,
    // leftArchivedText follows the error. The two lambdas run at different times, so they share
    // the flag through a shared pointer.
    runOnServer(
        server,
        [id, server, app, archived, archivedHere](ServerConnection &c) -> QCoro::Task<void> {
            QPointer<ServerConnection> link(&c);
            if (!archived) {
                co_await c.archive(id);
                *archivedHere = true;
                // The chat is already in the archive, so a connection lost here must count as a
                // failure. Returning quietly would leave the person believing it was deleted.
                if (!link)
                    throw CoreError::notConnected();
            }
            // For an archived chat nothing has been awaited yet, so the pointer still holds the
            // connection; for a live chat it was tested just above.
            co_await link->deleteSession(id);
            // The chat's look goes only after the server has deleted the chat. A failed deletion
            // throws before this, so the chat keeps its look.
            if (app)
                app->chatLooks().removeLook(server, id);
        },
        [archivedHere](const QString &words) { return *archivedHere ? words + QLatin1Char(' ') + leftArchivedText() : words; });
}

void SessionActionHost::performCloseTerminal(const TerminalSelection &terminal)
{
    // A terminal that is on screen is deselected before it closes; another one stays selected.
    if (m_app->terminalSelection() == terminal)
        m_app->setTerminalSelection(std::nullopt);
    const QString id = terminal.terminalID;
    runOnServer(terminal.serverID, [id](ServerConnection &c) -> QCoro::Task<void> { co_await c.closeTerminal(id); });
}

// Does not go through runOnServer, because it needs the new session from the reply and looks into
// a failure further before showing it.
void SessionActionHost::performFork(const SessionSelection &chat)
{
    QPointer<AppModel> app(m_app);
    QPointer<SessionActionHost> self(this);
    QPointer<ServerConnection> connection(&m_app->connection(chat.serverID));
    startTask("fork a chat", [app, self, connection, chat](TaskHandle) -> QCoro::Task<void> {
        // co_await is not allowed inside a catch handler. The failure is kept so that
        // checkAgentError can be awaited after it.
        std::exception_ptr failure;
        std::optional<SessionInfo> made;
        try {
            if (!connection)
                throw CoreError::notConnected();
            made = co_await connection->forkSession(chat.sessionID);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!app)
            co_return;
        if (made) {
            // The look is assigned first, so the new chat already has it when it opens.
            app->assignLook(chat.serverID, made->id);
            app->openChat(SessionSelection{chat.serverID, made->id});
            co_return;
        }
        // Only a failed fork gets this far. The original chat's entry tells which agent to ask
        // about, and it is copied because the list can change during the next await. A chat that
        // is not listed goes straight to the message at the end.
        std::optional<SessionInfo> listed;
        if (connection)
            for (const SessionInfo &s : connection->sessions())
                if (s.id == chat.sessionID)
                    listed = s;
        if (listed && connection) {
            const bool agentCause = co_await connection->checkAgentError(failure, listed->agent);
            // When the agent is the cause, the chat opens marked as awaiting a credential and no
            // message shows here. App and connection are tested again because of the await just
            // before.
            if (agentCause && app && connection) {
                if (SessionModel *model = connection->model(chat.sessionID)) {
                    model->setAwaitingCredential(listed->agent);
                    model->setProblem(std::nullopt);
                }
                app->openChat(chat);
                co_return;
            }
        }
        if (self)
            self->setProblem(describeConnectionError(failure));
    });
}

void SessionActionHost::performSwitch(const AgentSwitch &change)
{
    QPointer<AppModel> app(m_app);
    QPointer<SessionActionHost> self(this);
    startTask("switch a chat's agent", [app, self, change](TaskHandle) -> QCoro::Task<void> {
        if (!app)
            co_return;
        std::exception_ptr failure;
        // AgentNeedsConnecting is kept apart from a failure: it leads to the chat itself and not
        // to a problem text.
        bool parked = false;
        try {
            co_await change.perform(*app);
        } catch (const AgentNeedsConnecting &) {
            parked = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // A parked switch opens the chat, and another failure becomes a problem text. Only a
        // switch that went through sets the pending model name, and only on a chat model that
        // already exists, since existingModel is asked.
        if (parked && app)
            app->openChat(change.selection);
        else if (failure && self)
            self->setProblem(describeConnectionError(failure));
        // A model chosen with the switch is named until the agent confirms it.
        if (!parked && !failure && app && change.modelName)
            if (SessionModel *model = app->connection(change.selection.serverID).existingModel(change.selection.sessionID))
                model->setPendingModelName(change.modelName);
    });
}

void SessionActionHost::moveChat(const SheetItem &item, const QString &path)
{
    const QString id = item.selection.sessionID;
    runOnServer(item.selection.serverID, [id, path](ServerConnection &c) -> QCoro::Task<void> {
        QPointer<ServerConnection> link(&c);
        using Method = DaemonMethods::SessionSetCwd;
        const QString method = QString::fromLatin1(Method::name);
        const Method::Params params{id, path};
        // As with a rename, the reply holds the changed session and takes the old one's place in
        // the list if the connection is still there.
        const auto reply = co_await c.request<SessionReply>(method, params);
        if (link)
            link->replaceSession(reply.session);
    });
}

void SessionActionHost::markRead(const SessionSelection &chat, bool read)
{
    QPointer<ServerConnection> connection(&m_app->connection(chat.serverID));
    const QString id = chat.sessionID;
    // Failures of this task only go to the log; no problem text interrupts the person for a read
    // mark.
    startTask(read ? "mark a chat read" : "mark a chat unread", [connection, id, read](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            if (read) {
                using Method = DaemonMethods::SessionMarkRead;
                const QString method = QString::fromLatin1(Method::name);
                const Method::Params params{id, std::nullopt};
                const auto reply = co_await connection->request<SessionReply>(method, params);
                // Tested again after the await. The read mark comes back in the reply's session,
                // while the unread branch leaves the whole job to the connection.
                if (connection)
                    connection->replaceSession(reply.session);
            } else {
                co_await connection->markUnread(id);
            }
        } catch (...) {
            qCInfo(lcChat, "marking a chat read or unread failed: %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
    });
}
