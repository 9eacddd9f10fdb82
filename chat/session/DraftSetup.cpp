/*
 * Makes a draft chat sendable by writing into the model's state.info and republishing as it goes.
 * prepareDraft connects, then settles the agent, keys and folder before it fetches options,
 * because the keys and options depend on the agent. chooseDraftAgent takes a shorter path through
 * the same helpers for an agent picked by hand. The model can be destroyed, or the draft become a
 * live chat, during a co_await, so the coroutines hold QPointers and look again before they write.
 * draftConfig carries the remembered option values between these steps.
 */
#include "chat/session/DraftSetup.h"

#include "chat/session/ChatDefaults.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {
// Whether a remembered option value names this choice of the daemon's: the same text, or the
// same number ("2" and "2.0" are one choice).
bool sameChoice(const QString &remembered, const QString &choice)
{
    if (remembered == choice)
        return true;
    bool rememberedIsNumber = false;
    bool choiceIsNumber = false;
    const double a = remembered.toDouble(&rememberedIsNumber);
    const double b = choice.toDouble(&choiceIsNumber);
    // "inf" parses as a number too; the finite check leaves such words to the exact text
    // comparison above. Checking a is enough, since b must equal it.
    return rememberedIsNumber && choiceIsNumber && std::isfinite(a) && a == b;
}

Permissions draftPermissions(const std::optional<ChatDefaults> &defaults)
{
    if (defaults && defaults->permissions == QLatin1String("auto"))
        return Permissions::autoMode;
    if (defaults && defaults->permissions == QLatin1String("full"))
        return Permissions::full;
    // No saved defaults and any other saved text both end here, so an unknown mode never widens
    // the permissions.
    return Permissions::ask;
}

// The draft's keys for a newly chosen agent: none stays none and an empty map becomes none; an
// agent that names the variables it reads keeps only those (none when nothing is left).
std::optional<StringMap> keysForDraftAgent(const std::optional<StringMap> &keys, const AgentInfo &agent)
{
    if (!keys || keys->isEmpty())
        return std::nullopt;
    if (!agent.keys)
        return keys;
    const StringMap kept = keysForAgent(*keys, agent);
    // None rather than an empty map matters to adoptServerKeys, which leaves a draft alone as soon
    // as its keys hold a value.
    return kept.isEmpty() ? std::nullopt : std::optional(kept);
}
} // namespace

DraftSetup::DraftSetup(SessionModel &model) : m_model(model) {}

// The connection may be null: the saved keys then go in unfiltered and, without a saved folder,
// cwd stays empty. prepareDraft filters and fills these once it has the agent list.
SessionInfo DraftSetup::draftInfo(SessionConnection *connection, const std::optional<ChatDefaults> &defaults)
{
    SessionInfo info;
    info.id = QStringLiteral("draft-") + uuidText(QUuid::createUuid());
    info.agent = defaults ? defaults->agent : QStringLiteral("claude");

    std::optional<AgentInfo> record;
    if (connection) {
        for (const auto &agent : connection->agents()) {
            if (agent.id == info.agent) {
                record = agent;
                break;
            }
        }
    }
    if (defaults && !defaults->keys.isEmpty()) {
        // Filtering needs an agent record that names its variables. When the filter leaves
        // nothing, info.keys stays unset instead of falling back to the unfiltered keys.
        if (record && record->keys && !record->keys->isEmpty()) {
            const auto filtered = keysForAgent(defaults->keys, *record);
            if (!filtered.isEmpty())
                info.keys = filtered;
        } else {
            info.keys = defaults->keys;
        }
    }
    if (defaults && defaults->folder)
        info.cwd = *defaults->folder;
    else if (const auto home = connection ? connection->home() : std::nullopt)
        info.cwd = *home;
    info.permissions = draftPermissions(defaults);
    info.status = SessionStatus::idle;
    info.createdAt = Clock::current().now();
    info.updatedAt = info.createdAt;
    return info;
}

QCoro::Task<void> DraftSetup::prepareDraft()
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!m_model.isDraft() || !link)
        co_return;
    co_await link->connect(false);
    // The first message may have made the chat meanwhile: a live chat is not prepared.
    if (!self || !m_model.isDraft() || !link)
        co_return;
    // Bound after the wait and the check, and not used again after the next co_await, when the
    // model may be gone.
    auto &info = m_model.state.info;

    QList<AgentInfo> installed;
    for (const auto &agent : link->agents()) {
        if (agent.installed)
            installed.append(agent);
    }
    if (!installed.isEmpty()) {
        const auto has = [&](const QString &id) {
            return std::any_of(installed.cbegin(), installed.cend(), [&](const AgentInfo &a) { return a.id == id; });
        };
        // An agent that is not installed gives way to the first ready one, else to the first
        // installed. With A installed but not ready and B ready, B is taken. An empty installed
        // list changes neither agent nor keys.
        if (!has(info.agent)) {
            const auto ready = std::find_if(installed.cbegin(), installed.cend(), [](const AgentInfo &a) { return a.ready; });
            info.agent = ready != installed.cend() ? ready->id : installed.constFirst().id;
            m_model.republish();
            // The remembered values belonged to the replaced agent. loadDraftOptions matches by
            // option id alone, so a shared id would carry an old value over.
            draftConfig.clear();
        }
        for (const auto &agent : std::as_const(installed)) {
            if (agent.id == info.agent) {
                info.keys = keysForDraftAgent(info.keys, agent);
                m_model.republish();
                break;
            }
        }
    }
    if (info.cwd.isEmpty()) {
        info.cwd = link->home().value_or(QString());
        m_model.republish();
    }
    // Pruning goes before adopting because adoptServerKeys decides by the keys still set on the
    // draft.
    co_await pruneDraftKeys();
    if (!self || !m_model.isDraft())
        co_return;
    adoptServerKeys();
    co_await loadDraftOptions();
}

QCoro::Task<void> DraftSetup::chooseDraftAgent(AgentInfo agent, QMap<QString, QString> config)
{
    if (!m_model.isDraft())
        co_return;
    auto &info = m_model.state.info;
    info.agent = agent.id;
    m_model.republish();
    // The previous agent's options are dropped at once, so they are not shown beside the new agent
    // while its own are being fetched or if that fetch fails.
    info.config.clear();
    m_model.republish();
    draftConfig = config;
    info.keys = keysForDraftAgent(info.keys, agent);
    m_model.republish();
    if (m_model.connection)
        adoptServerKeys();
    co_await loadDraftOptions();
}

void DraftSetup::adoptServerKeys()
{
    auto &info = m_model.state.info;
    if (info.keys || !m_model.connection)
        return;
    const auto agent = m_model.listedAgent(info.agent);
    if (!agent)
        return;
    const auto keys = m_model.connection->serverKeysForAgent(agent->id);
    // Leaves the keys unset rather than storing an empty map, so a later call can still adopt
    // some.
    if (keys.isEmpty())
        return;
    info.keys = keys;
    m_model.republish();
}

QCoro::Task<void> DraftSetup::loadDraftOptions()
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!link)
        co_return;
    // A copy to compare with after the wait: if the draft moves from A to B while A's options are
    // on their way, A's answer is dropped.
    const QString agent = m_model.state.info.agent;
    QList<ConfigOption> options;
    try {
        options = co_await link->agentOptions(agent);
    } catch (...) {
        qCInfo(lcChat).noquote()
            << QStringLiteral("agents.options failed for %1: %2").arg(agent, describeConnectionError(std::current_exception()));
        co_return;
    }
    // The answer may come after the first message made the chat, or after another agent was chosen.
    if (!self || !m_model.isDraft() || m_model.state.info.agent != agent)
        co_return;
    for (auto &option : options) {
        const auto chosen = draftConfig.constFind(option.id);
        // An option without a list of choices keeps the value the server reported, and its
        // remembered value stays in draftConfig.
        if (chosen == draftConfig.cend() || !option.options)
            continue;
        // A remembered number goes back as the daemon writes the choice ("2", not "2.0").
        const QString remembered = *chosen;
        const auto listed = std::find_if(option.options->cbegin(), option.options->cend(),
                                         [&](const ConfigOption::Choice &c) { return sameChoice(remembered, c.value); });
        // Both places take the daemon's spelling: with "2.0" remembered and choices "1" and "2",
        // currentValue and the draftConfig entry become "2". A value matching no choice changes
        // neither.
        if (listed != option.options->cend()) {
            option.currentValue = JSONValue(listed->value);
            draftConfig.insert(option.id, listed->value);
        }
    }
    m_model.state.info.config = options;
    m_model.republish();
}

QCoro::Task<void> DraftSetup::pruneDraftKeys()
{
    QPointer<SessionConnection> link = m_model.connection;
    if (!m_model.state.info.keys || !link)
        co_return;
    QPointer<SessionModel> self(&m_model);
    QSet<QString> held;
    try {
        const CredentialList list = co_await link->listCredentials();
        for (const auto &key : list.keys)
            held.insert(key.fingerprint);
    } catch (...) {
        co_return; // a failed list leaves the keys as they are
    }
    if (!self)
        co_return;
    // Read again after the wait, since the keys may have been changed or removed while the list
    // was on its way.
    const auto &keys = m_model.state.info.keys;
    if (!keys)
        co_return;
    QMap<QString, QString> kept;
    for (auto it = keys->cbegin(); it != keys->cend(); ++it) {
        // Plan choices are not key fingerprints, so the held set cannot vouch for them. With only
        // f1 held, the values "plan:x", "f1" and "f2" leave the first two.
        if (it.value().startsWith(QLatin1String("plan:")) || held.contains(it.value()))
            kept.insert(it.key(), it.value());
    }
    if (kept != *keys)
        m_model.setInfoKeys(kept);
}
