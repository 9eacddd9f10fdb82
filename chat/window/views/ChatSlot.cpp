/*
 * Resolves a target, either the draft or a server and chat id, to the model a chat view shows. A
 * changed target leads through targetSet() to load(), which takes a model at hand or starts a task
 * that connects and makes one; both ways end in show(), which stores the result and tells the
 * view. Signals of the watched connection lead back to load() while a chat is still missing.
 * Loading waits for componentComplete(), since the app object is looked up there.
 */
#include "chat/window/views/ChatSlot.h"

#include "app/model/AppModel.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

ChatSlot::ChatSlot(QObject *parent) : QObject(parent) {}

ChatSlot::~ChatSlot() = default;

void ChatSlot::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    targetSet();
}

void ChatSlot::setChatID(const QString &id)
{
    if (m_chatID == id)
        return;
    m_chatID = id;
    targetSet();
}

void ChatSlot::setDraft(bool draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    targetSet();
}

void ChatSlot::componentComplete()
{
    m_complete = true;
    m_app = EngineApp::of(this);
    if (m_app)
        connect(m_app, &AppModel::draftChanged, this, [this] {
            if (m_draft)
                load();
        });
    load();
}

void ChatSlot::targetSet()
{
    // Before completion the properties arrive one at a time, so a load here could run for a server
    // without its chat id. componentComplete() makes up for it with one load.
    Q_EMIT targetChanged();
    if (m_complete)
        load();
}

ServerConnection *ChatSlot::connection() const
{
    // A string that is no UUID parses to the null id and so counts as having no server.
    const QUuid id = QUuid::fromString(m_serverID);
    if (!m_app || id.isNull())
        return nullptr;
    return &m_app->connection(id);
}

SessionModel *ChatSlot::model() const
{
    return m_shown;
}

QString ChatSlot::shows() const
{
    // The order decides: a model in hand wins over a pending login, and the login over a refusing
    // network. With no connection at all the answer is "connecting".
    if (m_shown)
        return QStringLiteral("chat");
    ServerConnection *c = connection();
    if (c && c->needsLogin())
        return QStringLiteral("login");
    if (c && c->refusingNetwork())
        return QStringLiteral("network");
    return QStringLiteral("connecting");
}

QString ChatSlot::serverName() const
{
    if (!m_app)
        return {};
    const auto server = m_app->store().server(QUuid::fromString(m_serverID));
    return server ? server->name : QString();
}

void ChatSlot::watch(ServerConnection *c)
{
    // load() calls this on each run, so without the disconnect the handlers would pile up, and
    // those of a former server would still fire.
    for (const auto &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    if (!c)
        return;
    const auto refresh = [this] {
        // A chat listed after connecting shows as soon as its model exists.
        if (!m_draft && !m_shown)
            load();
        else
            Q_EMIT showsChanged();
    };
    m_watches << connect(c, &ServerConnection::needsLoginChanged, this, refresh)
              << connect(c, &ServerConnection::refusingNetworkChanged, this, refresh)
              << connect(c, &ServerConnection::sessionsChanged, this, refresh);
}

void ChatSlot::load()
{
    ServerConnection *c = connection();
    watch(c);
    SessionModel *shown = nullptr;
    if (m_draft) {
        // A load still under way for a chat must not replace the draft once its wait ends.
        m_loading.cancel();
        shown = m_app ? m_app->draft() : nullptr;
    } else if (c && !m_chatID.isEmpty()) {
        if (m_loaded && m_loaded->chatID() == m_chatID)
            shown = m_loaded;
        else
            shown = c->existingModel(m_chatID);
        if (shown) {
            m_loaded = shown;
        } else {
            // Until the model is made the slot shows what stands in the way. The task may make
            // it before restart() returns (a linked connection needs no wait), so this is said
            // first.
            show(nullptr);
            // The slot and the connection can both go during the wait, so the task holds guarded
            // pointers and a copy of the id, and looks at them again after it resumes.
            QPointer<ChatSlot> self(this);
            QPointer<ServerConnection> link(c);
            const QString chatID = m_chatID;
            m_loading.restart(m_serverID + QLatin1Char('/') + chatID, "loading a chat for its window",
                              [self, link, chatID](TaskHandle handle) -> QCoro::Task<void> {
                                  if (!link)
                                      co_return;
                                  co_await link->connect(false);
                                  if (handle.isCancelled() || !self || !link)
                                      co_return;
                                  self->m_loaded = link->model(chatID);
                                  // The target may have moved on meanwhile; a model for the former
                                  // chat is then not shown.
                                  if (self->m_loaded && self->m_chatID == chatID)
                                      self->show(self->m_loaded);
                              });
            return;
        }
    }
    show(shown);
}

void ChatSlot::show(SessionModel *model)
{
    const bool another = m_shown != model;
    m_shown = model;
    if (another)
        Q_EMIT modelChanged();
    // Said even for the same model, because the login or network state behind shows() may have
    // changed while the model stayed null.
    Q_EMIT showsChanged();
}
