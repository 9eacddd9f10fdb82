/*
 * Keeps the state a chat's transcript views share and passes their requests on as signals or calls
 * to the functions the chat view supplied. Setters store a value and then signal it; find marks,
 * servers and archived chats also raise a revision number for bindings to read. Requests that
 * leave the transcript take their server from serverID(), so without a session and its connection
 * most of them do nothing. runInTerminal() has the longest path: it tries a terminal that already
 * took the command, then the command runner, then the terminals set on the context, and falls back
 * to the clipboard.
 */
#include "chat/transcript/views/TranscriptContext.h"

#include "chat/reply/ReplyTextActions.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptTerminals.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "ui/Clipboard.h"

#include <QQmlComponent>

TranscriptContext::TranscriptContext(QObject *parent) : QObject(parent) {}

TranscriptContext::~TranscriptContext() = default;

SessionModel *TranscriptContext::session() const
{
    return m_session;
}

QString TranscriptContext::cwd() const
{
    return m_session ? m_session->info().cwd : QString();
}

void TranscriptContext::setSession(SessionModel *session)
{
    if (m_session == session)
        return;
    // The old session may live on elsewhere, so its stored connections are cut here; otherwise its
    // signals would still reach this context. Connections of a session already destroyed are gone
    // by then, and disconnecting them again has no effect.
    for (const auto &connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_session = session;
    if (session) {
        m_sessionConnections << connect(session, &SessionModel::loadingWholeChanged, this,
                                        &TranscriptContext::loadingWholeChanged);
        m_sessionConnections << connect(session, &SessionModel::infoChanged, this, &TranscriptContext::cwdChanged);
    }
    // Server and chat id, folder, listed chats and loading state are all read through the session,
    // so a new session announces each of them.
    Q_EMIT sessionChanged();
    Q_EMIT cwdChanged();
    Q_EMIT chatsChanged();
    Q_EMIT loadingWholeChanged();
}

void TranscriptContext::setInChat(bool inChat)
{
    if (m_inChat == inChat)
        return;
    m_inChat = inChat;
    Q_EMIT inChatChanged();
}

void TranscriptContext::setSharesOpenTools(bool shares)
{
    if (m_sharesOpenTools == shares)
        return;
    m_sharesOpenTools = shares;
    Q_EMIT openToolsChanged();
}

void TranscriptContext::setToolOpen(const QString &id, bool open)
{
    // Opening an open card or closing a closed one ends here, without a signal.
    if (open == m_openTools.contains(id))
        return;
    if (open)
        m_openTools.insert(id);
    else
        m_openTools.remove(id);
    Q_EMIT openToolsChanged();
}

void TranscriptContext::setFindHighlight(const std::optional<FindHighlight> &highlight)
{
    if (m_find == highlight)
        return;
    m_find = highlight;
    // Raised before the signal, so a binding evaluated again by findChanged already reads the new
    // number.
    ++m_findRevision;
    Q_EMIT findChanged();
}

void TranscriptContext::setServers(const QList<Server> &servers)
{
    // Unlike the find highlight, the list is not compared with the old one: each call counts as a
    // change.
    m_servers = servers;
    ++m_serversRevision;
    Q_EMIT serversChanged();
}

void TranscriptContext::setArchived(const QList<SessionInfo> &archived)
{
    m_archived = archived;
    ++m_chatsRevision;
    Q_EMIT chatsChanged();
}

std::optional<QUuid> TranscriptContext::serverID() const
{
    if (!m_session || !m_session->connection)
        return std::nullopt;
    return m_session->connection->serverID();
}

QString TranscriptContext::serverIdText() const
{
    const auto server = serverID();
    return server ? server->toString(QUuid::WithoutBraces) : QString();
}

QString TranscriptContext::chatID() const
{
    return m_session ? m_session->chatID() : QString();
}

std::optional<FindMarks> TranscriptContext::marksFor(const QString &itemID) const
{
    return findMarks(m_find, itemID);
}

QList<SessionInfo> TranscriptContext::listedChats() const
{
    // Without a connection the list holds just the archived chats.
    QList<SessionInfo> chats;
    if (m_session && m_session->connection)
        chats = m_session->connection->sessions();
    return chats + m_archived;
}

void TranscriptContext::openChat(const QString &sessionID)
{
    if (const auto server = serverID())
        Q_EMIT openChatRequested(*server, sessionID);
}

void TranscriptContext::showFolder(const QString &path)
{
    if (const auto server = serverID())
        Q_EMIT showFolderRequested(*server, path);
}

void TranscriptContext::connectChat()
{
    if (serverID() && !chatID().isEmpty())
        Q_EMIT connectRequested(serverIdText(), chatID());
}

void TranscriptContext::openServerFix(const QString &action)
{
    const auto server = serverID();
    if (!server)
        return;
    if (action == QLatin1String("server"))
        Q_EMIT serverPageRequested(*server);
    else if (action == QLatin1String("setUp"))
        Q_EMIT setUpRequested(*server);
}

void TranscriptContext::setPeerLooks(PeerLooks looks)
{
    // Functions cannot be compared, so setting the looks signals every time.
    m_peerLooks = std::move(looks);
    Q_EMIT peersChanged();
}

QQmlComponent *TranscriptContext::peerWren() const
{
    // The pointer is held as a plain QObject, hence the cast; it gives null once the component has
    // been destroyed.
    return qobject_cast<QQmlComponent *>(m_peerWren.data());
}

void TranscriptContext::setPeerWren(QQmlComponent *component)
{
    if (m_peerWren.data() == component)
        return;
    m_peerWren = component;
    Q_EMIT peerWrenChanged();
}

bool TranscriptContext::loadingWhole(qint64 seq) const
{
    return m_session && m_session->loadingWhole().contains(seq);
}

void TranscriptContext::fetchWhole(qint64 seq)
{
    QPointer<SessionModel> model = m_session;
    if (!model)
        return;
    // The task holds a guarded pointer and looks at it again when it runs, since the session may
    // be destroyed in between.
    startTask("whole output", [model, seq](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->fetchEvent(seq);
    });
}

void TranscriptContext::setCommandTerminals(CommandTerminals terminals)
{
    m_commandTerminals = std::move(terminals);
    Q_EMIT runStateChanged();
}

std::optional<QString> TranscriptContext::commandTerminal(const QString &command) const
{
    if (!m_commandTerminals.find || chatID().isEmpty())
        return std::nullopt;
    // Looked up by the normalised command, the same form that isOpening() and the runs in
    // runInTerminal() use as their key.
    return m_commandTerminals.find(normalizedCommand(command));
}

bool TranscriptContext::isOpening(const QString &command) const
{
    return m_opening.contains(normalizedCommand(command));
}

void TranscriptContext::runInTerminal(const QString &command, const QString &serverID)
{
    const auto own = this->serverID();
    // A null id stands for no server: the chat has none, or the given text is not a UUID. Both
    // skip the runner and end at the clipboard.
    const QUuid server = serverID.isEmpty() ? own.value_or(QUuid()) : QUuid::fromString(serverID);
    // An existing terminal is brought back only when no server was named; a named server goes on
    // to the routes below.
    if (serverID.isEmpty() && m_commandTerminals.show) {
        if (const auto existing = commandTerminal(command)) {
            m_commandTerminals.show(*existing);
            return;
        }
    }
    if (!m_terminals && m_runCommand && !server.isNull()) {
        const QString key = normalizedCommand(command);
        if (m_opening.contains(key))
            return;
        // Entered before the runner is called, because the runner may call back at once; entered
        // afterwards, the key would stay and block later runs of this command.
        m_opening.insert(key);
        Q_EMIT runStateChanged();
        QPointer<TranscriptContext> self(this);
        // The callback can outlive this context, hence the guarded pointer. Removing the key
        // succeeds once, so a repeated callback signals nothing.
        m_runCommand(server, chatID(), command, [self, key] {
            if (self && self->m_opening.remove(key))
                Q_EMIT self->runStateChanged();
        });
        return;
    }
    if (!m_terminals || server.isNull()) {
        // Nowhere to type it: the person gets the command to paste.
        Clipboard::instance()->copy(command);
        Q_EMIT terminalNotice(QStringLiteral("No terminal is open beside this chat, so the command was copied instead. "
                                             "Paste it when you're ready."));
        return;
    }
    // The terminal's state is asked for first, because whether the command is typed or copied with
    // a notice depends on its paste mode and on what runs there.
    const auto state = m_terminals->prepare(chatID(), server);
    const TerminalInput input = terminalCommandInput(command, state.bracketedPaste, state.busy, state.program);
    if (const auto *send = input.send()) {
        m_terminals->type(chatID(), server, send->bytes);
    } else if (const auto *copied = input.copied()) {
        Clipboard::instance()->copy(normalizedCommand(command));
        Q_EMIT terminalNotice(copied->notice);
    }
}
