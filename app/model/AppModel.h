#pragma once

// The app's one central model: every store and service, one server connection per saved server,
// the main window's state, and the operations that span several stores. Its clusters of state and
// steps live in collaborators (window state, new things, chat openings, server operations and
// removal, erasing, inbox and looks, server requests, typed commands, device keys, store wiring,
// the connections' app-side services); this class keeps the public names. Main thread only.

#include "app/model/AppStores.h"
#include "app/model/SessionSelection.h"
#include "app/model/SidebarSheet.h"
#include "browser/BrowserItem.h"
#include "chat/panes/ChatOpening.h"
#include "chat/session/SessionModel.h"
#include "core/Date.h"
#include "core/platform/DesktopBuses.h"
#include "connection/ConnectionApp.h"
#include "files/FilesItem.h"
#include "forwards/ForwardRunnerApp.h"
#include "usage/UsageServers.h"
#include "forwards/LinkProblem.h"
#include "forwards/SavedForward.h"
#include "servers/LoginCheck.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AdminDocuments;
class AdminPanes;
class AppFiles;
class ServerFileDownloads;
class TransferQueue;
class AppConnectionServices;
class AppBrowserHost;
class AppStatus;
class LooksUpdater;
class ConnectionUpkeep;
class DeviceKeys;
class DeviceOwnerCheck;
class AppSyncHost;
class AppRelayHost;
class ForwardRunner;
class GroupFolding;
class InboxBookkeeping;
class LocalErase;
class NewThings;
class NotificationMute;
class NotificationOpenings;
class OpeningsOfChats;
class OpeningsSync;
class PushRegistrar;
class PushRetry;
class PushUpkeep;
class ServerConnection;
class ServerApiKeySync;
class ServerOperations;
class ServerRemoval;
class ServerRequests;
class SessionModel;
class DirectTunnel;
class HelperInstall;
class TunnelChoices;
class TunnelController;
class TunnelSystem;
class TypedCommands;
class UsageStore;
class WindowState;
struct ChatCommands;
struct InboxEntry;
struct ServerGroup;
struct TerminalInfo;

// How this build was distributed. appStore and testFlight are the Mac's store and its beta
// channel, which a Linux build never is: it is direct (a release) or development.
enum class AppChannel { appStore, testFlight, direct, development };

// This build's version and build number ("unknown" when not known).
QString appVersion();
QString appBuild();
// "<first or unknown> · Vantle Daemon <second or not bundled>".
QString versionLine(const std::optional<QString> &version, const std::optional<QString> &daemonVersion);
// This device's name: the host name, or "linux" when there is none, with " (Vantle Dev)" in a
// development build (account sync's, which names the device to the account the same way).
QString thisDeviceName();

using OptionalSessionSelection = std::optional<SessionSelection>;
using OptionalTerminalSelection = std::optional<TerminalSelection>;
using OptionalFilesSelection = std::optional<FilesSelection>;
using OptionalBrowserSelection = std::optional<BrowserSelection>;
using OptionalForwardSelection = std::optional<ForwardSelection>;
using OptionalForwardEditing = std::optional<ForwardEditing>;
using OptionalLinkQR = std::optional<LinkQR>;
using OptionalLinkProblem = std::optional<LinkProblem>;
using OptionalFilesGoTo = std::optional<FilesGoTo>;
using OptionalUuid = std::optional<QUuid>;
using OptionalText = std::optional<QString>;
using OptionalServer = std::optional<Server>;
using OptionalSidebarSheet = std::optional<SidebarSheet>;
using UuidSet = QSet<QUuid>;
using TextSet = QSet<QString>;

class AppModel final : public ConnectionApp, public ForwardRunnerApp, public UsageServers {
    Q_OBJECT
    Q_PROPERTY(OptionalFilesGoTo filesGoTo READ filesGoTo WRITE setFilesGoTo NOTIFY filesGoToChanged)
    Q_PROPERTY(OptionalSessionSelection selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(OptionalTerminalSelection terminalSelection READ terminalSelection WRITE setTerminalSelection NOTIFY
                   terminalSelectionChanged)
    Q_PROPERTY(OptionalFilesSelection filesSelection READ filesSelection WRITE setFilesSelection NOTIFY filesSelectionChanged)
    Q_PROPERTY(
        OptionalBrowserSelection browserSelection READ browserSelection WRITE setBrowserSelection NOTIFY browserSelectionChanged)
    Q_PROPERTY(OptionalForwardEditing editingForward READ editingForward WRITE setEditingForward NOTIFY editingForwardChanged)
    Q_PROPERTY(OptionalLinkQR qrLink READ qrLink WRITE setQrLink NOTIFY qrLinkChanged)
    Q_PROPERTY(OptionalLinkProblem linkProblem READ linkProblem WRITE setLinkProblem NOTIFY linkProblemChanged)
    Q_PROPERTY(
        OptionalForwardSelection forwardSelection READ forwardSelection WRITE setForwardSelection NOTIFY forwardSelectionChanged)
    Q_PROPERTY(OptionalUuid selectedServerID READ selectedServerID WRITE setSelectedServerID NOTIFY selectedServerIDChanged)
    Q_PROPERTY(std::optional<Page> page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(UuidSet collapsedServers READ collapsedServers WRITE setCollapsedServers NOTIFY collapsedServersChanged)
    Q_PROPERTY(UuidSet openArchives READ openArchives WRITE setOpenArchives NOTIFY openArchivesChanged)
    Q_PROPERTY(OptionalUuid revealedForward READ revealedForward WRITE setRevealedForward NOTIFY revealedForwardChanged)
    Q_PROPERTY(UuidSet openForwards READ openForwards WRITE setOpenForwards NOTIFY openForwardsChanged)
    Q_PROPERTY(OptionalText tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)
    Q_PROPERTY(bool showingArchive READ showingArchive WRITE setShowingArchive NOTIFY showingArchiveChanged)
    Q_PROPERTY(bool choosingChatServer READ choosingChatServer WRITE setChoosingChatServer NOTIFY choosingChatServerChanged)
    Q_PROPERTY(NewThing choosingServerFor READ choosingServerFor WRITE setChoosingServerFor NOTIFY choosingServerForChanged)
    Q_PROPERTY(bool addingServer READ addingServer WRITE setAddingServer NOTIFY addingServerChanged)
    Q_PROPERTY(QString addingServerGroup READ addingServerGroup WRITE setAddingServerGroup NOTIFY addingServerGroupChanged)
    Q_PROPERTY(SessionModel *draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(bool showingDraft READ showingDraft WRITE setShowingDraft NOTIFY showingDraftChanged)
    Q_PROPERTY(TextSet foldedChatOpenings READ foldedChatOpenings WRITE setFoldedChatOpenings NOTIFY foldedChatOpeningsChanged)
    Q_PROPERTY(OptionalText terminalProblem READ terminalProblem WRITE setTerminalProblem NOTIFY terminalProblemChanged)
    // A save of the app's own files that failed (the earlier file was kept), until the person has seen it.
    Q_PROPERTY(OptionalText saveProblem READ saveProblem WRITE setSaveProblem NOTIFY saveProblemChanged)
    Q_PROPERTY(OptionalServer setUpRequest READ setUpRequest WRITE setSetUpRequest NOTIFY setUpRequestChanged)
    Q_PROPERTY(bool keyRequestGone READ keyRequestGone WRITE setKeyRequestGone NOTIFY keyRequestGoneChanged)
    Q_PROPERTY(OptionalSidebarSheet requestedSheet READ requestedSheet WRITE setRequestedSheet NOTIFY requestedSheetChanged)
    Q_PROPERTY(bool showingDetail READ showingDetail WRITE setShowingDetail NOTIFY showingDetailChanged)
    Q_PROPERTY(QObject *ownerCheck READ ownerCheckObject CONSTANT)

public:
    // The main window's app pages.
    enum class Page { servers, keys, access };
    Q_ENUM(Page)
    // What the server chooser creates.
    enum class NewThing { chat, terminal, files };
    Q_ENUM(NewThing)

    // Takes over the stores, creates the services, wires the stores' change callbacks, makes one
    // connection per saved server (none connected) and loads or creates this device's key.
    // Cannot fail and starts no task.
    explicit AppModel(AppStores stores, QObject *parent = nullptr);
    ~AppModel() override;

    // ---- Stores and services (set once, never replaced) ----
    ServerStore &store() const { return *m_store; }
    PushRegistrar &push() const;
    ApiKeyLibrary &keys() const { return *m_keys; }
    SyncService &sync() const { return *m_sync; }
    TunnelController &tunnel() const { return *m_tunnel; }
    // Getting the VPN allowed: the tunnel helper's installation and the approval card's state.
    DirectTunnel &directTunnel() const { return *m_directTunnel; }
    // The person's VPN choices (route per server, served forwards) turned into the tunnel's work.
    TunnelChoices &tunnelChoices() const { return *m_tunnelChoices; }
    ServerPasswords &passwords() const { return *m_passwords; }
    SshKeyLibrary &sshKeys() const { return *m_sshKeys; }
    SnippetLibrary &snippets() const { return *m_snippets; }
    FilesItemStore &fileItems() const { return *m_fileItems; }
    BrowserItemStore &browserItems() const { return *m_browserItems; }
    BrowserAgent &browserAgent() const { return *m_browserAgent; }
    AppBrowserHost &browserHost() const { return *m_browserHost; }
    UsageStore &usage() const { return *m_usage; }
    NoticeDismissals &notices() const { return *m_notices; }
    ChatOpenings &chatOpenings() const { return *m_chatOpenings; }
    RecentChats &recentChats() const { return *m_recentChats; }
    ForwardLibrary &forwards() const { return *m_forwards; }
    ForwardRunner &forwardRunner() const { return *m_forwardRunner; }
    ChatConnectionLibrary &chatConnections() const { return *m_chatConnections; }
    ConnectionRelay &relay() const { return *m_relay; }
    ChatLookStore &chatLooks() const { return *m_chatLooks; }
    GroupFolding &folding() const { return *m_folding; }
    OpeningsSync &openingsSync() const { return *m_openingsSync; }
    // Asks the person for their login password before a secret is shown (saved passwords wait on it).
    DeviceOwnerCheck &ownerCheck() const { return *m_ownerCheck; }
    QObject *ownerCheckObject() const;
    NotificationMute &mute() const { return *m_mute; }
    AppStatus &appStatus() const { return *m_appStatus; }
    // The looks catalogue's updater; its version is observed by the views that draw wrens.
    LooksUpdater &looks() const { return *m_looks; }
    // The Files panes that hold administrator access now.
    AdminPanes &adminPanes() const { return *m_adminPanes; }
    // The remote files models' side of the app: the transfer queue, the documents read as
    // administrator and the downloads of files named in replies.
    AppFiles &files() const { return *m_files; }
    TransferQueue &transfers() const;
    AdminDocuments &adminDocuments() const;
    ServerFileDownloads &downloads() const;
    // The D-Bus buses the desktop watchers use (the user's own unless set; tests set private ones).
    DesktopBuses buses;

    // ---- Replaceable behaviour ----
    // Opens an address in the system's web browser (by default through xdg-open, without a shell).
    std::function<void(const QUrl &)> systemBrowser;
    // Opens the Settings window on a page (its stored name, as "browserAccess"); the windows set it.
    std::function<void(const QString &page)> openSettings;
    // Tells the live web tabs that the page forward to `port` of the server was turned off; the
    // window's web engine installs it.
    std::function<void(const QUuid &serverID, int port)> pageForwardTurnedOff;
    // Whether this device's keyring is locked (nothing connects while it is).
    std::function<bool()> isDeviceLocked = [] { return false; };
    // The key login the connections use (the real one by default).
    std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey>, std::optional<QString>, Server, std::shared_ptr<SshSession>)>
        keyLogin;

    // ---- Connections (one per saved server) ----
    // The server's connection, made and kept when missing (not connected, not checked to be saved).
    ServerConnection &connection(const QUuid &serverID);
    // The connection kept for the id; never makes one.
    ServerConnection *existingConnection(const QUuid &serverID) const;
    const QHash<QUuid, ServerConnection *> &connections() const { return m_connections; }
    // Every saved server (or only `serverID`) has a connection, and one retry step starts for each
    // that is neither connected nor connecting. One still connecting is awaited: refused, it is
    // tried once more with the login material saved now.
    void reconcileConnections(const std::optional<QUuid> &serverID = std::nullopt);
    // Starts one connect (without force) per saved server, side by side.
    void connectAll();

    // ---- Connection upkeep ----
    ConnectionUpkeep &upkeep() const { return *m_upkeep; }
    void startWatchers();
    void startRestKeeper();
    // Adds an observer of the app's visibility for the tunnel; its id.
    quint64 watchOcclusion();
    QCoro::Task<void> refreshAll();
    void reconnectAll();
    void reconnectDropped();
    void onUnlock();
    void wake();
    void onNetworkChange();
    void dropAdminAccess();
    QCoro::Task<void> checkResting(QPointer<ServerConnection> connection, bool force);
    void restIdleConnections(Date now);
    bool linkNeeded(const QUuid &serverID);
    // From the app's entry: the app became the active application; its windows became visible or
    // hidden.
    void applicationBecameActive();
    void occlusionChanged(bool visible);

    // ---- Push and notifications ----
    // Registers a device token with the push gateway, then hands the push target to every daemon
    // that holds another one, and to the account; tried again until the gateway takes it
    // (PushRetry).
    QCoro::Task<void> registerPushToken(QString token);
    PushRetry &pushRetry() const;
    // Registers again with every daemon whose push part changed (also where its server reaches
    // the gateway).
    QCoro::Task<void> passPushOn();
    // Where the servers reach the account service may have changed (its address, the forwards):
    // the daemons get their push part and links again where theirs changed.
    QCoro::Task<void> serviceReachChanged();
    QCoro::Task<void> showKeyRequest(QString requestID);
    QCoro::Task<void> showSession(QString chatID);
    QCoro::Task<void> wakeForPush(QString chatID);
    NotificationOpenings &notificationOpenings() const { return *m_notificationOpenings; }
    // Drops a connection from the registry: its link goes down and the object goes once control is
    // back in the event loop.
    void dropConnection(const QUuid &serverID);

    // ---- This device ----
    // This device's SSH public key line: the key list's own device record, else the cached key
    // (loaded or made on first use). Throws when it can be neither loaded nor made.
    QString deviceKeyLine();
    DeviceKeys &deviceKeys() const { return *m_deviceKeys; }
    // Which of the user's keys the server would accept, asked without signing; refreshes the
    // account's device list first. Throws the probe's failure.
    QCoro::Task<LoginCheck> checkLogin(std::optional<QUuid> serverID, QString host, quint16 port, QString pinnedHostKey,
                                       QString user, std::shared_ptr<SshSession> via);

    // ---- The main window (observed) ----
    const OptionalFilesGoTo &filesGoTo() const;
    void setFilesGoTo(OptionalFilesGoTo value);
    const OptionalSessionSelection &selection() const;
    void setSelection(OptionalSessionSelection value);
    const OptionalTerminalSelection &terminalSelection() const;
    void setTerminalSelection(OptionalTerminalSelection value);
    const OptionalFilesSelection &filesSelection() const;
    void setFilesSelection(OptionalFilesSelection value);
    const OptionalBrowserSelection &browserSelection() const;
    void setBrowserSelection(OptionalBrowserSelection value);
    const OptionalForwardEditing &editingForward() const;
    void setEditingForward(OptionalForwardEditing value);
    const OptionalLinkQR &qrLink() const;
    void setQrLink(OptionalLinkQR value);
    const OptionalLinkProblem &linkProblem() const;
    void setLinkProblem(OptionalLinkProblem value);
    const OptionalForwardSelection &forwardSelection() const;
    void setForwardSelection(OptionalForwardSelection value);
    const OptionalUuid &selectedServerID() const;
    void setSelectedServerID(OptionalUuid value);
    const std::optional<Page> &page() const;
    void setPage(std::optional<Page> value);
    const UuidSet &collapsedServers() const;
    void setCollapsedServers(UuidSet value);
    const UuidSet &openArchives() const;
    void setOpenArchives(UuidSet value);
    const OptionalUuid &revealedForward() const;
    void setRevealedForward(OptionalUuid value);
    const UuidSet &openForwards() const;
    void setOpenForwards(UuidSet value);
    const OptionalText &tagFilter() const;
    void setTagFilter(OptionalText value);
    bool showingArchive() const;
    void setShowingArchive(bool value);
    bool choosingChatServer() const;
    void setChoosingChatServer(bool value);
    NewThing choosingServerFor() const;
    void setChoosingServerFor(NewThing value);
    bool addingServer() const;
    void setAddingServer(bool value);
    const QString &addingServerGroup() const;
    void setAddingServerGroup(QString value);
    // The draft chat: made by newChat(), owned here until its first message makes it a chat.
    SessionModel *draft() const;
    void setDraft(SessionModel *value);
    bool showingDraft() const;
    void setShowingDraft(bool value);
    const TextSet &foldedChatOpenings() const;
    void setFoldedChatOpenings(TextSet value);
    const OptionalText &terminalProblem() const;
    void setTerminalProblem(OptionalText value);
    const OptionalText &saveProblem() const;
    void setSaveProblem(OptionalText value);
    const OptionalServer &setUpRequest() const;
    void setSetUpRequest(OptionalServer value);
    bool keyRequestGone() const;
    void setKeyRequestGone(bool value);
    const OptionalSidebarSheet &requestedSheet() const;
    void setRequestedSheet(OptionalSidebarSheet value);
    // Whether an item is pushed over the servers overview; writing false goes back to it.
    bool showingDetail() const;
    void setShowingDetail(bool value);

    // ---- Selection and pages ----
    void openChat(const SessionSelection &chat);
    void showServer(const QUuid &serverID);
    void showPage(Page page);
    void leaveDraft();
    void leaveKeyPages();
    void revealServerGroup(const QUuid &serverID);
    std::optional<Server> currentServer() const;

    // ---- New chats, terminals, Files views and pages ----
    void startNew(NewThing thing);
    void create(NewThing thing, const Server &server);
    void newChat(const std::optional<Server> &server = std::nullopt);
    QCoro::Task<void> newTerminal(std::optional<Server> server = std::nullopt);
    void newFilesView(const std::optional<Server> &server = std::nullopt);
    void showFiles(const std::optional<Server> &server = std::nullopt);
    void showInFiles(const QUuid &serverID, const QString &path);
    void newForward(const std::optional<Server> &server = std::nullopt);
    QCoro::Task<void> openLink(QUrl url, QUuid serverID);
    // Opens a running forward's address `url` (its link()) in the system browser; a web address
    // where no page answers is not opened, and linkProblem says so.
    QCoro::Task<void> openForward(SavedForward forward, QUrl url);
    BrowserItem openBrowserTabBesideChat(const QString &chatID, const QUuid &serverID);
    void closeBrowserPage(const QUuid &itemID, bool tellServer);
    void closeFilesView(const QUuid &itemID, bool tellServer);

    // ---- Chat openings ----
    std::optional<QString> chatOfOpening(const ChatOpening &opening, const std::optional<QString> &fromChat) const;
    std::optional<QString> liveChatOfOpening(const ChatOpening &opening, const std::optional<TerminalInfo> &terminal) const;
    ChatPane openingsOfChat(const QString &chatID, const QUuid &serverID) const;
    std::optional<QString> chatTitle(const ChatOpening &opening, const std::optional<QString> &fromChat) const;
    void showFileBesideSession(const QString &chatID, const QUuid &serverID);
    void showFileBesideChat(const QString &folder, const std::optional<QString> &select,
                            const std::optional<QString> &rememberPath, const QString &chatID, const QUuid &serverID);
    void openChatFromSidebar(const SessionSelection &chat);
    bool showOpeningInChat(const ChatOpening &opening);
    void moveOpening(const QString &chatID, const ChatOpening &moved, const ChatOpening &before);
    void moveOpeningToServer(const ChatOpening &opening);

    // ---- Server removal and synced servers ----
    void renameServer(const QUuid &serverID, const QString &name);
    void deleteServer(const QUuid &serverID);
    void dropServerState(const QUuid &serverID);
    void forgetAllServers();
    void forgetAccountData();
    void applySyncedServer(const Server &server);
    void replaceServer(const Server &old, const Server &replacement);

    // ---- Server operations ----
    // Stores a changed server (at once, or later with `deferred`), tells account sync and resets
    // the link when the server's reach changed. Throws when the list cannot be written.
    void saveServer(const Server &server, bool deferred);
    void addServer(const Server &server);
    QCoro::Task<void> trustHostKey(QString hostKey, QString fingerprint, QUuid serverID);
    QCoro::Task<void> setAI(Server server);

    // ---- Erasing this device's data ----
    QCoro::Task<void> eraseLocalData();

    // ---- Inbox and chat-look bookkeeping ----
    QList<InboxEntry> inbox() const;
    QList<ServerGroup> serverGroups() const;
    void assignLook(const QUuid &serverID, const QString &chatID);
    std::optional<bool> isStaleLookKey(const QString &key);

    // ---- Server requests from the main window ----
    void requestLogIn(const Server &server);
    QCoro::Task<void> addDeviceKey(QUuid serverID);
    void setServerColor(const std::optional<QString> &color, const QUuid &serverID);
    void setServerIcon(const std::optional<QString> &icon, const QUuid &serverID);

    // ---- Terminals beside chats and typed commands ----
    QCoro::Task<void> newTerminalBesideChat(QString chatID, QUuid serverID);
    QCoro::Task<void> runCommandBesideChat(QString command, ChatCommands chat);
    // The live terminal beside the chat that the command already went into, and showing it.
    std::optional<QString> commandTerminal(const QString &command, const ChatCommands &chat) const;
    void showCommandTerminal(const ChatCommands &chat, const QString &terminalID);
    QCoro::Task<void> runCommandOnServer(QString command, Server server);
    QCoro::Task<void> typeCommand(QString command, QString terminalID, QPointer<ServerConnection> connection,
                                  std::optional<QString> chatID);
    // Where a command that is not typed is copied (the app entry sets the desktop's clipboard).
    TypedCommands &typedCommands() const;

    // ---- ConnectionApp ----
    std::optional<Server> server(const QUuid &id) const override;
    // What a daemon reports (the AI switch, the system): a deferred save.
    void saveServer(const Server &server) override;
    // Connects a relay server on request; its SSH session. Throws RelayNeedsAttention when it
    // needs a login or got no session, or the connection failure "Couldn't reach the relay <name>."
    // while it waits to retry.
    QCoro::Task<std::shared_ptr<SshSession>> connect(QUuid serverID) override;
    bool deviceLocked() const override;
    bool keyringPending() const override;
    bool retriesPaused() const override;
    LoginMethod loginMethodFor(const QUuid &serverID) override;
    QList<ManagedKey> keysToTry(const QUuid &serverID) override;
    void noteWorkingKey(const ManagedKey &key, const QUuid &serverID) override;
    std::optional<ManagedKey> deviceKey() const override;
    QList<ManagedKey> keysElsewhere(const QUuid &serverID) override;
    void dropFingerprints(const QUuid &serverID, const QString &user, const QStringList &fingerprints) override;
    void recordAuthorizedKeys(const QUuid &serverID, const QString &user, const QStringList &fingerprints) override;
    std::optional<QString> sshPassword(const QUuid &serverID) override;
    QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                               std::shared_ptr<SshSession> via) override;
    void serverConnected(const QUuid &serverID) override;
    void serverDisconnected(const QUuid &serverID, const QString &name) override;
    ConnectionServices *services() override;
    std::optional<ApprovalKey> approvalKey() override;
    QString thisDeviceName() const override;
    // The push part as the account gets it: the gateway as this app reaches it.
    std::optional<DevicePush> devicePush();
    std::optional<DevicePush> devicePush(const QUuid &serverID) override;
    // The account service's address as the daemon of `serverID` reaches it; none when it reaches
    // it only through this app (ServiceReach).
    std::optional<QString> serviceAddressFrom(const QUuid &serverID) const;
    // The name of the server whose port forward this app reaches the account service through;
    // none when it reaches it directly.
    std::optional<QString> serviceForwardedBy() const;
    void rememberPushName(const QString &hostname, const QUuid &serverID, const QString &name) override;
    QCoro::Task<void> syncApiKeys(QUuid serverID) override;
    void setLoginMethod(const std::optional<LoginMethod> &method, const QUuid &serverID) override;
    SessionModel *draftChat() const override;
    void adoptDraft(SessionModel *model, const QUuid &serverID) override;

    // ---- ForwardRunnerApp ----
    ForwardLibrary &forwardLibrary() const override { return *m_forwards; }
    std::optional<QString> forwardServerName(const QUuid &serverID) const override;
    ServerConnection &forwardConnection(const QUuid &serverID) override { return connection(serverID); }

    // ---- UsageServers ----
    const QList<Server> &usageServers() const override;
    ServerConnection &usageConnection(const QUuid &serverID) override { return connection(serverID); }

Q_SIGNALS:
    void filesGoToChanged();
    void selectionChanged();
    void terminalSelectionChanged();
    void filesSelectionChanged();
    void browserSelectionChanged();
    void editingForwardChanged();
    void qrLinkChanged();
    void linkProblemChanged();
    void forwardSelectionChanged();
    void selectedServerIDChanged();
    void pageChanged();
    void collapsedServersChanged();
    void openArchivesChanged();
    void revealedForwardChanged();
    void openForwardsChanged();
    void tagFilterChanged();
    void showingArchiveChanged();
    void choosingChatServerChanged();
    void choosingServerForChanged();
    void addingServerChanged();
    void addingServerGroupChanged();
    void draftChanged();
    void showingDraftChanged();
    void foldedChatOpeningsChanged();
    void terminalProblemChanged();
    void saveProblemChanged();
    void setUpRequestChanged();
    void keyRequestGoneChanged();
    void requestedSheetChanged();
    void showingDetailChanged();

private:
    // The stores handed in, in the order of the initializer.
    std::unique_ptr<ServerStore> m_store;
    std::unique_ptr<SnippetLibrary> m_snippets;
    std::unique_ptr<FilesItemStore> m_fileItems;
    std::unique_ptr<ForwardLibrary> m_forwards;
    std::unique_ptr<ChatConnectionLibrary> m_chatConnections;
    std::unique_ptr<ChatLookStore> m_chatLooks;
    std::unique_ptr<ApiKeyLibrary> m_keys;
    std::unique_ptr<ServerPasswords> m_passwords;
    std::unique_ptr<SshKeyLibrary> m_sshKeys;
    std::unique_ptr<NoticeDismissals> m_notices;
    std::unique_ptr<ConnectionRelay> m_relay;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<AppSyncHost> m_syncHost;
    std::unique_ptr<AppRelayHost> m_relayHost;
    std::unique_ptr<ChatOpenings> m_chatOpenings;
    std::unique_ptr<BrowserItemStore> m_browserItems;
    std::unique_ptr<BrowserAgent> m_browserAgent;
    std::unique_ptr<RecentChats> m_recentChats;
    // The services created here.
    std::unique_ptr<PushUpkeep> m_push;
    std::unique_ptr<HelperInstall> m_helperInstall;
    std::unique_ptr<TunnelSystem> m_tunnelSystem;
    std::unique_ptr<DirectTunnel> m_directTunnel;
    std::unique_ptr<TunnelController> m_tunnel;
    std::unique_ptr<TunnelChoices> m_tunnelChoices;
    std::unique_ptr<UsageStore> m_usage;
    std::unique_ptr<ForwardRunner> m_forwardRunner;
    std::unique_ptr<GroupFolding> m_folding;
    std::unique_ptr<DeviceOwnerCheck> m_ownerCheck;
    std::unique_ptr<NotificationMute> m_mute;
    std::unique_ptr<AppStatus> m_appStatus;
    std::unique_ptr<LooksUpdater> m_looks;
    std::unique_ptr<AdminPanes> m_adminPanes;
    std::unique_ptr<AppFiles> m_files;

    void retryAfterAttempt(QPointer<ServerConnection> link);
    QHash<QUuid, ServerConnection *> m_connections;
    // Servers whose running attempt is awaited before their login is tried again.
    QSet<QUuid> m_retryingAfterAttempt;
    // The initializer runs: it starts no task.
    bool m_starting = false;

    // The collaborators.
    std::unique_ptr<DeviceKeys> m_deviceKeys;
    std::unique_ptr<WindowState> m_window;
    std::unique_ptr<NewThings> m_new;
    std::unique_ptr<OpeningsOfChats> m_openings;
    std::unique_ptr<OpeningsSync> m_openingsSync;
    std::unique_ptr<ServerRemoval> m_removal;
    std::unique_ptr<ServerOperations> m_operations;
    std::unique_ptr<LocalErase> m_erase;
    std::unique_ptr<InboxBookkeeping> m_inbox;
    std::unique_ptr<ServerRequests> m_requests;
    std::unique_ptr<TypedCommands> m_commands;
    std::unique_ptr<AppConnectionServices> m_services;
    std::unique_ptr<AppBrowserHost> m_browserHost;
    std::unique_ptr<ServerApiKeySync> m_apiKeySync;
    std::unique_ptr<ConnectionUpkeep> m_upkeep;
    std::unique_ptr<NotificationOpenings> m_notificationOpenings;
};
