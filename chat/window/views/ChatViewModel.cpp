/*
 * Builds what stands behind one chat view and joins it together: paging and scrolling, transcript
 * rows, transcript context, composer, controls and banner. A new session or server runs build(),
 * which replaces these parts for the new pair; sessionChanged then lets the views bind to them,
 * and after that the former bars are destroyed. Later changes in the session, the connection or
 * the stores come in as signals and go out as changed(), on which the bound properties are read
 * anew. Requests from the view go to m_paging or start a task that guards the objects it uses.
 */
#include "chat/window/views/ChatViewModel.h"

#include "app/model/AppModel.h"
#include "app/model/SidebarSheet.h"
#include "agents/AgentDisplayName.h"
#include "agents/ApiKeyLibrary.h"
#include "chat/screens/ChatAgentToConnect.h"
#include "chat/screens/PeerMessages.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/composer/ComposerBar.h"
#include "chat/composer/ServerComposerLink.h"
#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/ServerControlsLink.h"
#include "chat/panes/ChatCommands.h"
#include "chat/looks/WrenStatus.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/panes/views/WaitingTrayModel.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/TranscriptRowList.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/window/ChatBars.h"
#include "chat/window/ChatScrollState.h"
#include "chat/window/ChatViewState.h"
#include "chat/window/MarksRead.h"
#include "chat/window/WidthHold.h"
#include "chat/window/views/ShownRows.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "servers/ConnectionErrors.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QLocale>

#include <algorithm>

// The paging exists from the start, over no session, and build() swaps it for another without
// leaving it null. That is why the scroll methods below use m_paging unchecked, even before the
// component is complete.
ChatViewModel::ChatViewModel(QObject *parent)
    : QObject(parent),
      m_paging(std::make_unique<ChatViewState>(nullptr, QUuid())),
      m_widthHold(std::make_unique<WidthHold>()),
      m_marksRead(std::make_unique<MarksRead>(nullptr)),
      m_context(std::make_unique<TranscriptContext>()),
      m_source(std::make_unique<TranscriptRowList>()),
      m_rows(std::make_unique<ShownRows>())
{
    m_context->setInChat(true);
    m_context->setSharesOpenTools(true);
    m_rows->setSourceModel(m_source.get());
    // Keeps the answers the views were last told, whatever caused the signal. The row handlers in
    // build() compare against them, so this connection must stay for as long as the model lives.
    connect(this, &ChatViewModel::changed, this, [this] {
        m_toldEmptyPrompt = emptyPrompt();
        m_toldFoot = foot();
        m_toldSendAgain = offersSendAgain();
    });
}

// The composer and the controls read their server links until they go.
struct ChatViewModel::RetiredBars {
    std::unique_ptr<ComposerServer> composerServer;
    std::unique_ptr<ComposerBar> composer;
    std::unique_ptr<ServerControlsLink> controlsServer;
    std::unique_ptr<ControlsRowModel> controls;
    std::unique_ptr<RepeatBanner> repeatBanner;
    ~RetiredBars()
    {
        // Spelled out so that the order holds even if the fields above are rearranged.
        repeatBanner.reset();
        controls.reset();
        controlsServer.reset();
        composer.reset();
        composerServer.reset();
    }
};

ChatViewModel::~ChatViewModel()
{
    // Bars set aside by a build go first; they have their own links and do not depend on the
    // current ones.
    m_retired.reset();
    // The composer and the controls read their server links until they go.
    m_repeatBanner.reset();
    m_controls.reset();
    m_controlsServer.reset();
    m_composer.reset();
    m_composerServer.reset();
}

void ChatViewModel::setSession(SessionModel *session)
{
    if (m_session == session)
        return;
    m_session = session;
    // Before completion the session is just stored, and componentComplete() builds once from
    // whatever was set by then.
    if (m_complete)
        build();
    Q_EMIT sessionChanged();
    // Must follow sessionChanged: until the views have handled it, their bindings still point at
    // the old composer and controls. Destroying those inside build() would pull them from under
    // the views.
    m_retired.reset();
    Q_EMIT changed();
}

void ChatViewModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    if (m_complete)
        build();
    Q_EMIT sessionChanged();
    m_retired.reset();
    Q_EMIT changed();
}

void ChatViewModel::componentComplete()
{
    m_complete = true;
    build();
    Q_EMIT sessionChanged();
    m_retired.reset();
    Q_EMIT changed();
}

// Rebuilds the parts for the current session and server, and leaves early where something is
// missing. Without a session the paging, rows and context are still reset to empty; without an app
// or a readable server id the transcript works but has no command runner, composer or controls.
// The steps that clear old state therefore stand before the returns that could skip them.
void ChatViewModel::build()
{
    const QUuid serverID = QUuid::fromString(m_serverID);
    SessionModel *model = m_session;
    m_paging = std::make_unique<ChatViewState>(model, serverID);
    // The paging is a new object on each build, so its signals are connected again here; the
    // connections to the former one went with it.
    connect(m_paging.get(), &ChatViewState::scrollToBottom, this, &ChatViewModel::scrollToBottom);
    connect(m_paging.get(), &ChatViewState::scrollTo, this, &ChatViewModel::scrollTo);
    connect(m_paging.get(), &ChatViewState::scrollRowToTop, this, &ChatViewModel::scrollRowToTop);
    connect(m_paging.get(), &ChatViewState::holdRow, this, &ChatViewModel::holdRow);
    connect(m_paging.get(), &ChatViewState::heldPageIn, this, &ChatViewModel::heldPageIn);
    connect(m_paging.get(), &ChatViewState::releaseRow, this, &ChatViewModel::releaseRow);
    connect(m_paging.get(), &ChatViewState::firstShownChanged, this, [this] { m_rows->setFirstShown(m_paging->firstShown()); });
    // The connection above reports later changes, so the starting value is handed over by hand.
    m_rows->setFirstShown(m_paging->firstShown());
    m_source->setSession(model);
    m_context->setSession(model);
    m_marksRead = std::make_unique<MarksRead>(model);
    // The views still bind to the bars they show: those go once the views have heard of the new.
    m_retired.reset();
    // Moving the bars leaves the members null. If the build returns early, composer() gives null
    // and the former chat's bars are not offered for the new one.
    m_retired = std::make_unique<RetiredBars>();
    m_retired->repeatBanner = std::move(m_repeatBanner);
    m_retired->controls = std::move(m_controls);
    m_retired->controlsServer = std::move(m_controlsServer);
    m_retired->composer = std::move(m_composer);
    m_retired->composerServer = std::move(m_composerServer);
    // An open question about full access belonged to the former chat; a yes given now would go to
    // the new session.
    setConfirmingFullAccess(false);
    if (!model)
        return;

    const auto refresh = [this] { Q_EMIT changed(); };
    // The loop needs one common pointer type, so a signal with other parameters has to be
    // connected separately, as the two row signals are below.
    for (const auto signal :
         {&SessionModel::infoChanged, &SessionModel::pendingChanged, &SessionModel::awaitingHistoryChanged,
          &SessionModel::loadingEarlierChanged, &SessionModel::findingPendingChanged, &SessionModel::problemChanged,
          &SessionModel::isDraftChanged, &SessionModel::isCreatingChanged, &SessionModel::awaitingCredentialChanged})
        connect(model, signal, this, refresh);
    const auto rowsRefresh = [this] {
        // Rows can change many times while an agent writes, and changed() makes the views read a
        // long list of properties. If the foot stays "working" and the other two answers are the
        // same too, a new row passes without a signal; when the foot turns empty, one goes out.
        if (emptyPrompt() != m_toldEmptyPrompt || foot() != m_toldFoot || offersSendAgain() != m_toldSendAgain)
            Q_EMIT changed();
    };
    connect(model, &SessionModel::settledRowsChanged, this, rowsRefresh);
    connect(model, &SessionModel::liveRowsChanged, this, rowsRefresh);

    // Cleared ahead of the early return, because the old callbacks hold the former server's id and
    // chat.
    m_context->setCommandRunner({});
    m_context->setCommandTerminals({});
    AppModel *app = EngineApp::of(this);
    // Called with null as well, so that the links to other chats are taken down when there is no
    // server.
    wirePeers(serverID.isNull() ? nullptr : app);
    if (!app || serverID.isNull())
        return;
    // A code block's Run in Terminal: beside this chat on its own server, else in a new terminal
    // of the server it names.
    QPointer<AppModel> runner(app);
    // Three cases: this server with a chat id runs beside that chat, a stored server runs in a
    // terminal of its own, and an unknown server runs nothing. The caller waits for done(), so it
    // is called even when the app is gone or the server is unknown.
    m_context->setCommandRunner(
        [runner, serverID](const QUuid &server, const QString &chatID, const QString &command, std::function<void()> done) {
            if (!runner) {
                done();
                return;
            }
            if (server == serverID && !chatID.isEmpty()) {
                // The task gets its own copies of the command and the target, since it may still
                // run after this callback has returned.
                startTask("running a command beside a chat",
                          [runner, command, chat = ChatCommands{chatID, serverID}, done](TaskHandle) -> QCoro::Task<void> {
                              if (runner)
                                  co_await runner->runCommandBesideChat(command, chat);
                              done();
                          });
            } else if (const auto record = runner->store().server(server)) {
                startTask("running a command on a server",
                          [runner, command, target = *record, done](TaskHandle) -> QCoro::Task<void> {
                              if (runner)
                                  co_await runner->runCommandOnServer(command, target);
                              done();
                          });
            } else {
                done();
            }
        });
    ServerConnection &connection = app->connection(serverID);
    // A command that went into a terminal of this chat brings it back while the terminal lives.
    QPointer<SessionModel> chat(model);
    m_context->setCommandTerminals({[runner, serverID, chat](const QString &command) -> std::optional<QString> {
                                        // A draft that has no id yet cannot own a terminal, so
                                        // there is nothing to bring back.
                                        if (!runner || !chat || chat->chatID().isEmpty())
                                            return std::nullopt;
                                        return runner->commandTerminal(command, ChatCommands{chat->chatID(), serverID});
                                    },
                                    [runner, serverID, chat](const QString &terminalID) {
                                        if (runner && chat && !chat->chatID().isEmpty())
                                            runner->showCommandTerminal(ChatCommands{chat->chatID(), serverID}, terminalID);
                                    }});
    // The context outlives a rebuild, and these connections run from the app and the server to it.
    // Without the disconnect a later build would leave the former server's signals attached and
    // double the app's.
    for (const auto &old : std::as_const(m_runConnections))
        disconnect(old);
    m_runConnections.clear();
    TranscriptContext *context = m_context.get();
    m_runConnections << connect(&app->chatOpenings(), &ChatOpenings::panesChanged, context,
                                &TranscriptContext::commandTerminalsChanged);
    m_runConnections << connect(&connection, &ServerConnection::terminalsListChanged, context,
                                &TranscriptContext::commandTerminalsChanged);
    connect(&connection, &ServerConnection::helloChanged, this, refresh);
    connect(&connection, &ServerConnection::stateChanged, this, refresh);
    // A draft's connect card, and with it its prompt, follow the server's agents.
    connect(&connection, &ServerConnection::agentsChanged, this, refresh);
    // AI turned off while the server is not connected shows in the saved record only.
    connect(&app->store(), &ServerStore::serversChanged, this, refresh);
    m_context->setServers(app->store().servers());
    m_context->setArchived(connection.archived());
    // A view that makes no composer gets no banner and no controls either; the transcript is
    // complete at this point.
    if (!m_makesComposer)
        return;
    QPointer<AppModel> guard(app);
    // The composer keeps a plain pointer to this link, so the link is made first and, in the
    // destructor, goes last.
    m_composerServer = std::make_unique<ServerComposerLink>(
        &connection, [guard, serverID] { return guard && guard->store().server(serverID).has_value(); },
        [guard, serverID] {
            if (!guard)
                return;
            // The server is looked up at the moment of the call, so a record removed meanwhile
            // opens no login sheet.
            if (const auto server = guard->store().server(serverID))
                guard->setRequestedSheet(SidebarSheet::logIn(*server));
        });
    const auto server = app->store().server(serverID);
    m_composer = std::make_unique<ComposerBar>(model, m_composerServer.get(), server ? server->name : QString(),
                                               &Defaults::shared());
    m_composer->speech().setApiKeys(&app->keys());
    m_repeatBanner = std::make_unique<RepeatBanner>(&connection, model);
    buildControls(app, serverID);
}

// Lets the transcript name and draw the chats at the far end of messages and connection notices.
// The context holds a callback that fills in those values when an item is shown, and peersChanged
// tells it that earlier answers are out of date. A null app removes the callback and leaves no
// connections behind.
void ChatViewModel::wirePeers(AppModel *app)
{
    for (const auto &old : std::as_const(m_peerConnections))
        disconnect(old);
    m_peerConnections.clear();
    if (!app) {
        m_context->setPeerLooks({});
        return;
    }
    QPointer<AppModel> guard(app);
    TranscriptContext *context = m_context.get();
    m_context->setPeerLooks([guard, context](const TranscriptItem &item, QVariantMap &values) {
        if (!guard)
            return;
        // The server and chat are read from the context on each call, so the callback follows a
        // session that is set later.
        const PeerMessages::Chat chat{context->serverID(), context->chatID()};
        const bool wrens = storedChatIconStyle(Defaults::shared()) == ChatIconStyle::wrens;
        // The flag after the chat tells the direction: true for a message that came from another
        // chat, false for one sent out. A user's message with no sender chat adds nothing.
        if (const auto *message = item.as<UserMessageItem>(); message && message->from) {
            PeerMessages::addFarEnd(values, *guard, message->from->linkId, chat, true, message->from->server, wrens);
        } else if (const auto *out = item.as<PeerOutItem>()) {
            PeerMessages::addFarEnd(values, *guard, out->message.linkId, chat, false, out->message.to.server, wrens);
        } else if (const auto *notice = item.as<NoticeItem>()) {
            if (const auto *changed = std::get_if<NoticeItem::ConnectionsChanged>(&notice->kind))
                values[QStringLiteral("ends")] = PeerMessages::shownGainedEnds(*guard, changed->gained, chat, wrens);
            else if (std::holds_alternative<NoticeItem::ConnectionRequest>(notice->kind))
                values[QStringLiteral("canConnect")] = chat.serverID.has_value();
        }
    });
    const auto again = [context] { Q_EMIT context->peersChanged(); };
    m_peerConnections << connect(&app->chatConnections(), &ChatConnectionLibrary::connectionsChanged, context, again)
                      << connect(&app->store(), &ServerStore::serversChanged, context, again)
                      << connect(&Defaults::shared(), &Defaults::changed, context,
                                 [context](const QString &key) {
                                     // The store signals changes for many settings; the icon style
                                     // is the one that alters how peers look.
                                     if (key == QLatin1String("chatIcons"))
                                         Q_EMIT context->peersChanged();
                                 })
                      << connect(context, &TranscriptContext::showFolderRequested, app, &AppModel::showInFiles)
                      << connect(context, &TranscriptContext::serverPageRequested, app, &AppModel::showServer)
                      << connect(context, &TranscriptContext::setUpRequested, app, [guard](const QUuid &serverID) {
                             if (!guard)
                                 return;
                             if (const auto server = guard->store().server(serverID))
                                 guard->setSetUpRequest(*server);
                         });
    // The other chats' titles, whichever servers they are on.
    for (const Server &server : app->store().servers()) {
        ServerConnection &connection = app->connection(server.id);
        m_peerConnections << connect(&connection, &ServerConnection::sessionsChanged, context, again)
                          << connect(&connection, &ServerConnection::archivedChanged, context, again);
    }
}

// Makes the controls row and the callbacks through which it reaches the app. The callbacks guard
// the app and look the server up again when called, so a removed server gives an empty answer and
// not an old name. The link is created before the row, which holds a plain pointer to it.
void ChatViewModel::buildControls(AppModel *app, QUuid serverID)
{
    QPointer<AppModel> guard(app);
    ServerControlsLink::Hands hands;
    hands.serverName = [guard, serverID]() -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        const auto server = guard->store().server(serverID);
        return server ? std::optional<QString>(server->name) : std::nullopt;
    };
    hands.keyLabel = [guard](const QString &fingerprint) -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        const auto key = guard->keys().key(fingerprint);
        return key ? std::optional<QString>(key->label) : std::nullopt;
    };
    hands.keysFor = [guard](const QString &envName) {
        if (!guard)
            return 0;
        const auto &keys = guard->keys().keys();
        // With keys for the names A, A and B, asking for A gives 2. The cast is needed because the
        // lambda states no return type, and its two returns must agree on int.
        return int(std::count_if(keys.begin(), keys.end(), [&](const ApiKey &key) { return key.envName == envName; }));
    };
    hands.keyLibrary = [guard]() -> ApiKeyLibrary * { return guard ? &guard->keys() : nullptr; };
    hands.logIn = [guard, serverID] {
        if (!guard)
            return;
        if (const auto server = guard->store().server(serverID))
            guard->setRequestedSheet(SidebarSheet::logIn(*server));
    };
    hands.turnOnAI = [guard, serverID] {
        if (!guard)
            return;
        const auto server = guard->store().server(serverID);
        if (!server)
            return;
        // Copied so that the task has a record of its own after this callback and its lookup
        // result are gone.
        const Server record = *server;
        startTask("turning a server's AI on", [guard, record](TaskHandle) -> QCoro::Task<void> {
            if (guard)
                co_await guard->setAI(record);
        });
    };
    hands.openChat = [guard, serverID](const QString &chatID) {
        if (guard)
            guard->openChat(SessionSelection{serverID, chatID});
    };
    ServerConnection &connection = app->connection(serverID);
    m_controlsServer = std::make_unique<ServerControlsLink>(&connection, std::move(hands));
    m_controls = std::make_unique<ControlsRowModel>(m_session, m_controlsServer.get(), &Defaults::shared());
    connect(m_controls.get(), &ControlsRowModel::confirmFullAccess, this, [this] { setConfirmingFullAccess(true); });
    // A choice of another agent's model switches the chat to that agent with the model: a draft
    // takes it at once; a chat on the daemon asks in the agent-switch dialog first, as the row
    // menu's Switch Agent does, and its model shows once the switch is made.
    QPointer<ServerConnection> link(&connection);
    connect(
        m_controls.get(), &ControlsRowModel::switchAgent, this,
        [this, link, serverID](const QString &agent, const QString &optionID, const QString &value, const QString &modelName) {
            // The composer is read when the choice is made, not when the callback is set up,
            // because a rebuild replaces it.
            if (!m_composer || !link || !m_session)
                return;
            const auto &agents = link->agents();
            const auto found = std::find_if(agents.begin(), agents.end(),
                                            [&](const AgentInfo &info) { return info.id == agent; });
            // The agents may have changed since the menu was drawn; a choice that is no longer in
            // the list is dropped.
            if (found == agents.end())
                return;
            QMap<QString, QString> config;
            // With option "model" and value "x" the map holds that one pair. Without an option id
            // it stays empty, and the switch names the agent alone.
            if (!optionID.isEmpty())
                config.insert(optionID, value);
            // The dialog needs a host to show it. Without one, a chat on the daemon takes the same
            // direct way through the composer as a draft.
            if (!m_session->isDraft() && m_actionHost) {
                m_actionHost->raise(SessionActions::SwitchAgent{
                    AgentSwitch{SessionSelection{serverID, m_session->info().id}, *found, config,
                                modelName.isEmpty() ? std::nullopt : std::optional<QString>(modelName), std::nullopt}});
                return;
            }
            m_composer->switchAgent(*found, config,
                                    QVariantMap{{QStringLiteral("agent"), agent},
                                                {QStringLiteral("optionID"), optionID},
                                                {QStringLiteral("value"), value},
                                                {QStringLiteral("modelName"), modelName}});
        });
}

void ChatViewModel::setConfirmingFullAccess(bool value)
{
    // Equal values end here, so the reset in build() is silent when no question was open.
    if (m_confirmingFullAccess == value)
        return;
    m_confirmingFullAccess = value;
    Q_EMIT confirmingFullAccessChanged();
}

// Sends the permission after the user's yes. The session is captured now, so switching to another
// chat before the task runs cannot move the grant to that chat.
void ChatViewModel::giveFullAccess()
{
    QPointer<SessionModel> model = m_session;
    startTask("giving an agent full access", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->setPermissions(Permissions::full);
    });
}

ChatScrollState *ChatViewModel::scroll() const
{
    return &m_paging->scroll();
}

QAbstractItemModel *ChatViewModel::rows() const
{
    return m_rows.get();
}

QObject *ChatViewModel::composer() const
{
    // Null until a build has got as far as the composer, and again after one that stopped earlier;
    // the view has to cope with both.
    return m_composer.get();
}

bool ChatViewModel::awaitingHistory() const
{
    return m_session && m_session->awaitingHistory();
}

bool ChatViewModel::loadingEarlier() const
{
    return m_session && m_session->loadingEarlier();
}

bool ChatViewModel::findingPending() const
{
    return m_session && m_session->findingPending();
}

bool ChatViewModel::bannerIsQuestion() const
{
    return m_session && ChatBars::findsQuestion(m_session->info());
}

QString ChatViewModel::title() const
{
    if (!m_session)
        return {};
    const auto &title = m_session->info().title;
    // A session without a title is shown under this text, while no session at all gives an empty
    // string.
    return title ? *title : tr("New chat");
}

QString ChatViewModel::emptyPrompt() const
{
    if (!m_session)
        return {};
    const bool hasRows = !m_session->settledRows().isEmpty() || !m_session->liveRows().isEmpty();
    // The connect card stands in the prompt's place while it shows.
    bool connectCard = m_session->awaitingCredential().has_value();
    if (AppModel *app = EngineApp::of(this); app && !m_serverID.isEmpty() && m_session->isDraft() && !hasRows)
        connectCard = agentToConnect(*m_session, app->connection(QUuid::fromString(m_serverID))).has_value();
    return ChatBars::emptyPrompt(m_session->isDraft(), hasRows, connectCard, m_session->info().agent).value_or(QString());
}

QString ChatViewModel::bottomBar() const
{
    // The composer is also the answer while no session is set, so the bottom of the view does not
    // change its kind during loading.
    if (!m_session)
        return QStringLiteral("composer");
    bool aiOff = false;
    if (AppModel *app = EngineApp::of(this); app && !m_serverID.isEmpty())
        aiOff = app->connection(QUuid::fromString(m_serverID)).aiOff();
    switch (ChatBars::bottomBar(m_session->isArchived(), aiOff, m_session->isDraft())) {
    case ChatBars::BottomBar::archived:
        return QStringLiteral("archived");
    case ChatBars::BottomBar::aiOff:
        return QStringLiteral("aiOff");
    case ChatBars::BottomBar::composer:
        break;
    }
    return QStringLiteral("composer");
}

QObject *ChatViewModel::appObject() const
{
    return EngineApp::of(this);
}

QString ChatViewModel::archivedTitle() const
{
    // The date is left out when the record has none, and the plain word stands alone.
    if (!m_session || !m_session->info().archivedAt)
        return tr("Archived");
    const QDateTime at = m_session->info().archivedAt->toQDateTime().toLocalTime();
    return tr("Archived · %1").arg(QLocale().toString(at, QLocale::ShortFormat));
}

QString ChatViewModel::problem() const
{
    return m_session && m_session->problem() ? *m_session->problem() : QString();
}

QString ChatViewModel::foot() const
{
    if (!m_session)
        return {};
    const auto &live = m_session->liveRows();
    const bool working = m_session->isWorking();
    // Live work needs a working session whose last live row has a stretch; an earlier row with one
    // does not count.
    const bool liveWork = working && !live.isEmpty() && live.last().stretch();
    const auto foot = ChatBars::foot(footWrens(), m_session->isDraft(), waitingAsks(), working, liveWork);
    switch (foot) {
    case ChatBars::Foot::wren:
        return QStringLiteral("wren");
    case ChatBars::Foot::waitingText:
        return QStringLiteral("waiting");
    case ChatBars::Foot::working:
        return QStringLiteral("working");
    case ChatBars::Foot::none:
        break;
    }
    return {};
}

bool ChatViewModel::footWrens() const
{
    auto *app = qobject_cast<AppModel *>(EngineApp::of(this));
    // An id without a stored server gives false, even when the wren style is chosen.
    return app && storedChatIconStyle(Defaults::shared()) == ChatIconStyle::wrens
        && app->store().server(QUuid(m_serverID)).has_value();
}

int ChatViewModel::waitingAsks() const
{
    auto *app = qobject_cast<AppModel *>(EngineApp::of(this));
    if (!app || !m_session)
        return 0;
    // Counted anew on each call, and foot() is among the callers, so the row handlers in build()
    // repeat this count for each change of rows. Keep it cheap.
    return int(WaitingTrayModel::collectAsks(*app, m_session->info().id, QUuid(m_serverID), std::nullopt).size());
}

QString ChatViewModel::footText() const
{
    if (!m_session)
        return {};
    // Questions come before work: with 2 asks open the text speaks of waiting, even while the
    // session is working.
    if (const int asks = waitingAsks(); asks > 0)
        return WaitingTrayModel::waitingTitle(asks);
    return m_session->isWorking() ? tr("Working\u2026") : QString();
}

QString ChatViewModel::sessionID() const
{
    return m_session ? m_session->info().id : QString();
}

void ChatViewModel::footWrenFrame(double top, double bottom)
{
    // Just the vertical extent is known, so the left edge and the width are fixed at 0 and 1. From
    // 120 to 150 gives a height of 30; if the bottom is reported above the top, the height is 0
    // and not negative.
    m_paging->scroll().setFootWren(QRectF(0, top, 1, std::max(0.0, bottom - top)));
}

void ChatViewModel::footWrenGone()
{
    // No value differs from a frame of height 0: it says that there is no foot wren at all.
    m_paging->scroll().setFootWren(std::nullopt);
}

bool ChatViewModel::offersSendAgain() const
{
    // The checks exclude each state in which the message may still be on its way: a running turn,
    // a message still pending, or a credential being awaited. A draft has sent nothing to the
    // daemon yet.
    return m_session && !m_session->isWorking() && !m_session->isDraft() && m_session->pending().isEmpty()
        && !m_session->awaitingCredential() && m_session->state.lastOwnMessageFailed();
}

void ChatViewModel::sendAgain()
{
    // Checked again because the button may be pressed in the moment before the view hears that the
    // offer has ended.
    if (!offersSendAgain())
        return;
    QPointer<SessionModel> session = m_session;
    startTask("sending a failed message again", [session](TaskHandle) -> QCoro::Task<void> {
        if (session)
            co_await session->sendAgain();
    });
}

// Lists the waiting messages for one of two places. Calls with true and false split the same list
// by standsBelowFoot(), so a message appears in one of the two and keeps its order there.
QVariantList ChatViewModel::pending(bool below) const
{
    QVariantList out;
    if (!m_session)
        return out;
    // An agent that awaits a credential is named in place of the chat's own agent, as it is the
    // one the messages wait for.
    const QString agent = agentDisplayName(m_session->awaitingCredential().value_or(m_session->info().agent));
    const bool queueEditing = m_session->supportsQueueEditing();
    for (const PendingMessage &message : m_session->pending()) {
        if (ChatBars::standsBelowFoot(message) != below)
            continue;
        const auto status = ChatBars::pendingStatus(message, queueEditing, agent);
        UserMessageItem item;
        item.id = message.id();
        item.content = message.content;
        // The item carries the time of this call, so a later reading shows a later time for the
        // same message.
        item.at = Clock::current().now();
        item.startsGoal = message.goalMinutes.has_value();
        item.goalMinutes = message.goalMinutes;
        out.append(QVariantMap{{QStringLiteral("clientID"), message.clientID},
                               {QStringLiteral("item"), QVariant::fromValue(TranscriptItem(item))},
                               {QStringLiteral("kind"), status.kind},
                               {QStringLiteral("label"), status.label},
                               {QStringLiteral("symbol"), status.symbol},
                               {QStringLiteral("orange"), status.orange},
                               {QStringLiteral("buttons"), status.buttons}});
    }
    return out;
}

void ChatViewModel::geometry(double fromTop, double contentHeight, double screen)
{
    m_paging->geometry(ScrollSpot::of(fromTop, contentHeight, screen));
}

void ChatViewModel::phase(int phase)
{
    // The number comes from the view and is cast to an enum, so it is kept within 0 to 4: -1
    // becomes 0 and 7 becomes 4.
    m_paging->phase(ChatViewState::Phase(std::clamp(phase, 0, 4)));
}

void ChatViewModel::trackRow(const QString &rowID, double minY, double maxY)
{
    m_paging->scroll().trackRow(rowID, minY, maxY);
}

void ChatViewModel::listShifted(double dy)
{
    m_paging->shifted(dy);
}

void ChatViewModel::open()
{
    m_paging->open();
}

void ChatViewModel::savePlace()
{
    m_paging->savePlace();
}

void ChatViewModel::showEarlier()
{
    m_paging->showEarlier();
}

void ChatViewModel::goToLatest()
{
    // The current time is passed in from the shared clock, as for the jump to a search match, so
    // both follow one source of time.
    m_paging->scroll().goToLatest(true, Clock::current().now());
}

void ChatViewModel::historyWaitStarted()
{
    m_paging->historyWaitStarted();
}

// Carries out a button of a pending message. The id is looked up in the present list, so a press
// on a message that has gone meanwhile does nothing; if an id occurred twice, the last one would
// be taken. An action name other than the three below has no effect.
void ChatViewModel::pendingAction(const QString &clientID, const QString &action)
{
    if (!m_session)
        return;
    std::optional<PendingMessage> found;
    for (const PendingMessage &message : m_session->pending())
        if (message.clientID == clientID)
            found = message;
    if (!found)
        return;
    QPointer<SessionModel> model = m_session;
    // The task keeps a copy, because the session's list can change before the task gets to run.
    const PendingMessage message = *found;
    startTask("acting on a pending message", [model, message, action](TaskHandle) -> QCoro::Task<void> {
        if (!model)
            co_return;
        if (action == QLatin1String("edit"))
            co_await model->unqueue(message);
        else if (action == QLatin1String("sendNow"))
            co_await model->sendNow(message);
        else if (action == QLatin1String("send"))
            co_await model->resend(message);
    });
}

void ChatViewModel::setRestoring(bool value)
{
    if (m_restoring == value)
        return;
    m_restoring = value;
    // The flag has no signal of its own, so its readers are refreshed through changed().
    Q_EMIT changed();
}

// Takes the chat out of the archive on its server. The flag is raised before the task starts, so a
// second press returns at once, and it is lowered after both success and failure. A failure is not
// passed on but written into the session's problem, where problem() shows it.
void ChatViewModel::restoreArchived()
{
    AppModel *app = EngineApp::of(this);
    if (m_restoring || !m_session || !app)
        return;
    setRestoring(true);
    QPointer<ChatViewModel> self(this);
    QPointer<SessionModel> model = m_session;
    // The connection exists at this point; the guarded pointer covers the time until the task
    // runs. If the connection has gone by then, that is reported as not being connected.
    QPointer<ServerConnection> connection = &app->connection(QUuid::fromString(m_serverID));
    const QString chatID = m_session->chatID();
    startTask("restoring an archived chat", [self, model, connection, chatID](TaskHandle) -> QCoro::Task<void> {
        try {
            if (!connection)
                throw CoreError::notConnected();
            co_await connection->unarchive(chatID);
            // A problem from an earlier try would otherwise stay on screen after the chat has been
            // restored.
            if (model && model->problem())
                model->setProblem(std::nullopt);
        } catch (...) {
            if (model)
                model->setProblem(describeConnectionError(std::current_exception()));
        }
        // Outside the try block, so it is reached on both ways. The view may have closed during
        // the wait, hence the guard.
        if (self)
            self->setRestoring(false);
    });
}
