/*
 * Presents one agent's connect words and the device's keys for it, and carries out the connection
 * by key or by plan. A stored key and a newly added one both end in the coroutine useKey, which
 * hands the key to the chat or the server and records the outcome in m_problem. A plan goes
 * through the window's presenter, with a callback that updates the chat. The card, app and chat
 * can each disappear while a task is suspended, so they are held as QPointers and checked again
 * afterwards.
 */
#include "chat/screens/ConnectAgentCard.h"

#include "agents/ApiKeyLibrary.h"
#include "agents/ConnectAgentWords.h"
#include "agents/PlanChatsOffer.h"
#include "app/model/AppModel.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"

#include <QVariantMap>

ConnectAgentCard::ConnectAgentCard(AppModel &app, QUuid serverID, AgentInfo agent, SessionModel *model, QObject *parent)
    : QObject(parent), m_app(&app), m_serverID(serverID), m_agent(std::move(agent)), m_model(model)
{
    // Titles and candidates are computed on each read, so a library change only has to be
    // announced.
    connect(&app.keys(), &ApiKeyLibrary::keysChanged, this, &ConnectAgentCard::changed);
    connect(&app.keys(), &ApiKeyLibrary::defaultsChanged, this, &ConnectAgentCard::changed);
}

void ConnectAgentCard::setAgent(AgentInfo agent)
{
    if (agent == m_agent)
        return;
    m_agent = std::move(agent);
    Q_EMIT changed();
}

QString ConnectAgentCard::title() const
{
    return ConnectAgentWords::make(m_agent).title;
}

QString ConnectAgentCard::line() const
{
    return ConnectAgentWords::make(m_agent).line;
}

QString ConnectAgentCard::planTitle() const
{
    // Without a plan the primary words belong to the key control, so they must not appear here.
    return hasPlan() ? ConnectAgentWords::make(m_agent).primary : QString();
}

QString ConnectAgentCard::keyTitle() const
{
    const ConnectAgentWords words = ConnectAgentWords::make(m_agent);
    // With a plan the key control takes the secondary words; without one it takes the primary.
    const QString title = hasPlan() ? words.secondary.value_or(tr("Use an API Key Instead")) : words.primary;
    // Only this exact text is swapped, and only when there is a key to choose; other wording
    // stays.
    if (!candidateKeys().isEmpty() && title == tr("Add API Key"))
        return tr("Choose an API Key");
    return title;
}

QList<ApiKey> ConnectAgentCard::candidateKeys() const
{
    QList<ApiKey> out;
    if (!m_app)
        return out;
    // Appending variable by variable keeps the agent's order. An agent without variables gives an
    // empty list.
    for (const QString &name : m_agent.keys.value_or(QStringList()))
        out += m_app->keys().keysForEnv(name);
    return out;
}

QVariantList ConnectAgentCard::candidates() const
{
    QVariantList out;
    for (const ApiKey &key : candidateKeys())
        out.append(QVariantMap{{QStringLiteral("fingerprint"), key.fingerprint},
                               {QStringLiteral("text"),
                                key.label + QStringLiteral(" (\u2022\u2022\u2022\u2022 ") + key.last4 + QStringLiteral(")")}});
    return out;
}

KeyProvider ConnectAgentCard::newKeyProvider() const
{
    const QStringList keys = m_agent.keys.value_or(QStringList());
    return KeyProvider::forEnv(keys.isEmpty() ? QStringLiteral("ANTHROPIC_API_KEY") : keys.first());
}

void ConnectAgentCard::setSignIns(PlanSignInAction *action)
{
    if (m_signIns == action)
        return;
    m_signIns = action;
    Q_EMIT changed();
}

void ConnectAgentCard::useKey(const QString &fingerprint)
{
    if (!m_app)
        return;
    if (const auto key = m_app->keys().key(fingerprint)) {
        // The task can start or finish after the card is gone, so it carries a guarded pointer and
        // its own copy of the key. A fingerprint the library doesn't know starts nothing.
        QPointer<ConnectAgentCard> self(this);
        const ApiKey chosen = *key;
        startTask("using an API key for an agent", [self, chosen](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->useKey(chosen);
        });
    }
}

QCoro::Task<void> ConnectAgentCard::useKey(ApiKey key)
{
    // These locals live in the coroutine's frame. After the await the card's members can't be read
    // until self has been checked.
    QPointer<ConnectAgentCard> self(this);
    QPointer<AppModel> app = m_app;
    QPointer<SessionModel> model = m_model;
    const QUuid serverID = m_serverID;
    const bool forChat = !m_model.isNull();
    std::exception_ptr failure;
    try {
        if (forChat) {
            if (model)
                co_await model->setCredential(key);
        } else if (app) {
            co_await app->connection(serverID).sessionConnection()->sendApiKey(key);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The server's name is looked up only for the failure sentence and stays empty if the server
    // has been removed meanwhile.
    if (failure) {
        std::optional<QString> name;
        if (app)
            if (const auto server = app->store().server(serverID))
                name = server->name;
        self->m_problem = describeConnectionError(failure, name);
    } else {
        // A success clears the sentence of an earlier failure.
        self->m_problem.reset();
    }
    Q_EMIT self->changed();
}

void ConnectAgentCard::addNewKey()
{
    // One form at a time: a second press leaves the open form and its input alone.
    if (m_adder || !m_app)
        return;
    m_adder = new AddApiKeyForm(&m_app->keys(), newKeyProvider(), this);
    connect(m_adder, &AddApiKeyForm::added, this, [this](const ApiKey &key) {
        QPointer<ConnectAgentCard> self(this);
        startTask("using a new API key for an agent", [self, key](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->useKey(key);
        });
    });
    connect(m_adder, &AddApiKeyForm::finished, this, &ConnectAgentCard::adderDismissed);
    Q_EMIT adderChanged();
}

void ConnectAgentCard::adderDismissed()
{
    if (!m_adder)
        return;
    // This slot can run from the form's own finished signal, so deletion waits for the event loop.
    // Clearing the pointer at once lets a new form open before then, and makes a second dismissal
    // do nothing.
    m_adder->deleteLater();
    m_adder = nullptr;
    Q_EMIT adderChanged();
}

PlanSignInRequest ConnectAgentCard::planRequest() const
{
    PlanSignInRequest request;
    request.id = QUuid::createUuid();
    request.serverID = m_serverID;
    request.agent = m_agent;
    request.plan = m_agent.plan.value_or(AgentPlan());
    QPointer<SessionModel> model = m_model;
    const AgentInfo agent = m_agent;
    const AgentPlan plan = request.plan;
    // The callback captures the chat, agent and plan but not the card, so it still works when the
    // card has gone before the sign-in ends.
    request.onSignedIn = [model, agent, plan] {
        if (!model)
            return;
        startTask("putting a chat on the plan signed in", [model, agent, plan](TaskHandle) -> QCoro::Task<void> {
            try {
                // Only a draft is moved onto the plan; a chat already under way keeps its keys.
                if (model && model->isDraft())
                    co_await model->setKeys(planChatKeys(model->info().keys, plan, agent));
            } catch (const std::exception &error) {
                // A failure here is logged and not passed on, so a waiting chat is still resumed
                // below.
                qCInfo(lcChat) << "plan sign-in: the chat keeps its keys:" << errorText(error);
            }
            // Checked again because the chat may have been destroyed during the await.
            if (model && model->awaitingCredential())
                model->credentialWait().resumeAfterCredential();
        });
    };
    return request;
}

void ConnectAgentCard::signInWithPlan()
{
    if (m_signIns && hasPlan())
        m_signIns->show(planRequest());
}
