#pragma once

// SessionActionHost: the one pending action of a window (main window, chat window, archive sheet)
// turned into what the person sees (rename alert, confirmation dialog, sheet, agent-switch dialog,
// "Couldn't do that" alert) and then carried out against the chat's server.

#include "chat/screens/AgentSwitch.h"
#include "chat/screens/SessionMenuEntry.h"
#include "connection/ConnectionServices.h"
#include "chat/screens/SessionAction.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;
class FolderPicker;
class ServerConnection;
class SessionSettings;
class ConnectChatSheet;


// What one of the host's sheets shows: the chat and, for the move, its folder.
struct SheetItem {
    SessionSelection selection;
    QString folder;
    bool operator==(const SheetItem &) const = default;
};

// The texts and buttons of the host's rename alert or confirmation dialog for the pending action.
struct ActionDialog {
    enum class Kind { none, rename, confirm };
    Kind kind = Kind::none;
    QString title;
    QString message;    // empty: none
    QString fieldLabel; // rename: the field's label
    QString confirmTitle;
    bool destructive = false;
    bool operator==(const ActionDialog &) const = default;
};

class SessionActionHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString actionID READ actionID NOTIFY actionChanged)
    Q_PROPERTY(QString newTitle READ newTitle WRITE setNewTitle NOTIFY newTitleChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool showsProblem READ showsProblem NOTIFY problemChanged)
    Q_PROPERTY(QVariantMap dialog READ dialogMap NOTIFY actionChanged)
    Q_PROPERTY(QString sheet READ sheetKind NOTIFY actionChanged)
    Q_PROPERTY(QString sheetFolder READ sheetFolder NOTIFY actionChanged)
    Q_PROPERTY(QVariantMap switchPrompt READ switchPromptMap NOTIFY pendingSwitchChanged)
    Q_PROPERTY(bool showsSwitch READ showsSwitch NOTIFY pendingSwitchChanged)

public:
    explicit SessionActionHost(AppModel &app, QObject *parent = nullptr);
    ~SessionActionHost() override;

    AppModel &app() const;

    // ---- The host's state ----
    const std::optional<SessionAction> &action() const { return m_action; }
    // Stores a new pending action (none clears it); a new identity starts its handling.
    void setAction(std::optional<SessionAction> value);
    void raise(SessionAction value) { setAction(std::move(value)); }
    QString actionID() const { return m_action ? m_action->id() : QString(); }
    const QString &newTitle() const { return m_newTitle; }
    void setNewTitle(const QString &value);
    const std::optional<AgentSwitch> &pendingSwitch() const { return m_pendingSwitch; }
    void setPendingSwitch(std::optional<AgentSwitch> value);
    const std::optional<QString> &problem() const { return m_problem; }
    void setProblem(std::optional<QString> value);
    QString problemText() const { return m_problem.value_or(QString()); }
    bool showsProblem() const { return m_problem.has_value(); }

    // ---- What shows ----
    ActionDialog dialog() const;
    // The sheet of the pending action: "settings", "connect", "connections", "look", "move" or "".
    QString sheetKind() const;
    std::optional<SheetItem> sheetItem() const;
    QString sheetFolder() const { return sheetItem() ? sheetItem()->folder : QString(); }
    // The agent-switch dialog of the pending switch, with its current credential choice.
    AgentSwitchPrompt switchPrompt() const;
    bool showsSwitch() const { return m_pendingSwitch.has_value(); }
    // The Chat Settings sheet's model for the pending `settings` action: none when the server does
    // not know the chat (the sheet is then empty). Made once per action, owned by the host.
    Q_INVOKABLE SessionSettings *settingsModel();
    // The connect sheet's model for the pending `connect` action (with the agent's request when
    // its banner opened it). Made once per action, owned by the host.
    Q_INVOKABLE ConnectChatSheet *connectModel();
    // A request banner's Connect…: the connect sheet for the asking chat, answering the request.
    void answerRequest(const RelayRequest &request);
    Q_INVOKABLE void answerRequest(const QString &serverID, const QString &sessionID, const QString &requestID);
    // The chat of the pending look sheet: {serverID, sessionID}; empty without one.
    Q_INVOKABLE QVariantMap lookChat() const;
    // The chat of the pending sheet: {serverID, sessionID}; empty without one.
    Q_INVOKABLE QVariantMap sheetChat() const;
    // The app model the actions act on.
    Q_INVOKABLE QObject *appModel() const;

    // ---- The person's answers ----
    // The confirming button of the rename alert or dialog: runs its confirmation, then closes.
    Q_INVOKABLE void confirm();
    // Cancel, or the dialog or sheet closed by other means: the pending action is cleared.
    Q_INVOKABLE void dismiss();
    // The move sheet's chosen folder: moves the chat there, then the sheet closes.
    Q_INVOKABLE void chooseFolder(const QString &path);
    // The move sheet's folder picker, starting at the chat's folder; its choice moves the chat.
    Q_INVOKABLE FolderPicker *makeFolderPicker();
    // A button of the agent-switch dialog, by index; any button closes it.
    Q_INVOKABLE void chooseSwitchButton(int index);
    Q_INVOKABLE void dismissProblem() { setProblem(std::nullopt); }

    // ---- Menus ----
    // Builds a chat's, terminal's or Files view's menu for the views (and keeps it, so that a
    // chosen entry can be carried out): a list of maps {kind, title, symbol, key, enabled,
    // destructive, help, path, children}.
    Q_INVOKABLE QVariantList chatMenu(const QString &serverID, const QString &sessionID, bool showsRename, bool wrens);
    Q_INVOKABLE QVariantList terminalMenu(const QString &serverID, const QString &terminalID);
    Q_INVOKABLE QVariantList filesMenu(const QString &serverID, const QString &itemID);
    // Carries out the entry at `path` (indices into the kept menu and its submenus).
    Q_INVOKABLE void choose(const QVariantList &path);
    // Carries out one entry of a menu built for `target` (what the views' menus call).
    void perform(const SessionMenuEntry &entry);
    // The chat window's toolbar and the menu bar's Fork Chat.
    Q_INVOKABLE void fork(const QString &serverID, const QString &sessionID);
    Q_INVOKABLE void openSettings(const QString &serverID, const QString &sessionID);
    // The connect sheet for a chat (a transcript's request card).
    Q_INVOKABLE void connectChat(const QString &serverID, const QString &sessionID);
    // The connect sheet editing a saved connection, from the chat of its end a.
    Q_INVOKABLE void editConnection(const QString &connectionID);

    // ---- Performers ----
    using ServerOperation = std::function<QCoro::Task<void>(ServerConnection &)>;
    // Runs the operation with the server's connection (made when missing, not connected) in a task
    // of its own; a failure becomes the problem alert in the connection error's words.
    void runOnServer(const QUuid &serverID, ServerOperation operation, std::function<QString(const QString &)> wording = {});
    void performArchive(const SessionSelection &chat);
    void performClose(const SessionSelection &chat);
    // A chat in the archive (`archived`) is deleted; a live chat is archived first, then deleted.
    void performDelete(const SessionSelection &chat, bool archived);
    void performCloseTerminal(const TerminalSelection &terminal);
    void performFork(const SessionSelection &chat);
    void performSwitch(const AgentSwitch &change);
    void moveChat(const SheetItem &item, const QString &path);
    void markRead(const SessionSelection &chat, bool read);

    // Follows this sentence after an error when a chat could be archived but not deleted.
    static QString leftArchivedText();

Q_SIGNALS:
    void actionChanged();
    void newTitleChanged();
    void pendingSwitchChanged();
    void problemChanged();
    // What the views carry out themselves.
    void openWindowRequested(const QString &group, const QString &serverID, const QString &id);
    void copyRequested(const QString &text);

private:
    void startAction();
    void confirmRename();
    void refreshSwitchChoice();

    QPointer<AppModel> m_app;
    std::optional<SessionAction> m_action;
    QString m_newTitle;
    std::optional<AgentSwitch> m_pendingSwitch;
    std::optional<AgentSwitchKeys::Choice> m_switchChoice;
    std::optional<QString> m_problem;
    QList<SessionMenuEntry> m_menu;
    QPointer<SessionSettings> m_settings;
    QPointer<FolderPicker> m_picker;
    QString m_settingsFor;
    QPointer<ConnectChatSheet> m_connect;
    QString m_connectFor;
    // The request the next `connect` action answers, and the one the pending action answers.
    std::optional<RelayRequest> m_nextRequest;
    std::optional<RelayRequest> m_request;
    QVariantMap dialogMap() const;
    QVariantMap switchPromptMap() const;
};
