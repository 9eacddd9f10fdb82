/*
 * Applies a chat's settings in one of two ways: a draft has its state edited and republished on
 * the spot, while a live chat sends a request to the daemon through SessionModel or its
 * connection. setConfig and configure show option values before the request goes and put them back
 * when it fails; the other setters leave the shown state alone until then. useApiKey and
 * undoKeyChange both end in configure, which also sets the key note. SessionModel holds the state,
 * so code that touches it after an await first checks a QPointer to the model.
 */
#include "chat/session/ChatSettings.h"

#include "agents/AgentDisplayName.h"
#include "agents/KeyProviders.h"
#include "chat/session/DraftSetup.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

namespace {
// What compactAt() reports for a draft whose choice is Unchanged; a draft set to 80 reports 80,
// and one set to off reports nothing.
constexpr qint64 defaultCompactPercent = 60;

const QString modelOptionID = QStringLiteral("model");

void setOptionText(ConfigOption &option, const QString &value)
{
    option.currentValue = JSONValue(value);
}

// Returns a copy, so a change to the result does not reach the session's own list.
std::optional<ConfigOption> optionWithID(const SessionInfo &info, const QString &id)
{
    for (const auto &option : info.config) {
        if (option.id == id)
            return option;
    }
    return std::nullopt;
}
} // namespace

ChatSettings::ChatSettings(SessionModel &model) : m_model(model) {}

QString ChatSettings::folder() const
{
    if (!m_model.info().cwd.isEmpty())
        return m_model.info().cwd;
    if (const auto home = m_model.connection ? m_model.connection->home() : std::nullopt)
        return *home;
    return QStringLiteral("/");
}

QCoro::Task<void> ChatSettings::setCwd(QString path)
{
    auto &state = m_model.state;
    if (m_model.isDraft()) {
        state.info.cwd = path;
        m_model.republish();
        co_return;
    }
    // Nothing was changed locally, so the result of runRequest can be dropped: a failure leaves no
    // value here to put back.
    const QJsonObject json = DaemonMethods::SessionSetCwd::Params{state.info.id, path}.toJson();
    co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::SessionSetCwd::name), json);
}

QCoro::Task<void> ChatSettings::rename(QString title)
{
    auto &state = m_model.state;
    if (m_model.isDraft()) {
        state.info.title = title;
        m_model.republish();
        co_return;
    }
    const QJsonObject json = DaemonMethods::SessionRename::Params{state.info.id, title}.toJson();
    co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::SessionRename::name), json);
}

QCoro::Task<void> ChatSettings::setPermissions(Permissions mode)
{
    auto &state = m_model.state;
    if (m_model.isDraft()) {
        state.info.permissions = mode;
        m_model.republish();
        co_return;
    }
    // This object reaches the model by reference only, so the pointer is what tells, after the
    // await, whether the model still exists.
    QPointer<SessionModel> self(&m_model);
    const QJsonObject json = DaemonMethods::SessionSetPermissions::Params{state.info.id, mode}.toJson();
    const bool done = co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::SessionSetPermissions::name), json);
    // A refused mode is neither shown nor remembered as a default.
    if (!self || !done)
        co_return;
    // The daemon took the mode: the chat shows it now, without waiting for its event.
    auto &accepted = m_model.state;
    accepted.info.permissions = mode;
    m_model.republish();
    // The connection gets the changed record too, so that its record of this session agrees with
    // the one shown here.
    if (QPointer<SessionConnection> link = m_model.connection)
        link->replaceSession(accepted.info);
    saveChatDefaults(accepted.info);
}

void ChatSettings::saveChatDefaults(const SessionInfo &record)
{
    const auto &connection = m_model.connection;
    if (!connection)
        return;
    // Options saved earlier for the same agent survive unless this record has its own value: saved
    // {a: 1, b: 2} and fresh {a: 3} give {a: 3, b: 2}. With another agent saved, the old options
    // are dropped, as they belong to that agent.
    auto fresh = ChatDefaults::fromSession(record);
    auto &store = Defaults::shared();
    if (const auto saved = ChatDefaults::load(connection->serverID(), store); saved && saved->agent == record.agent) {
        auto merged = saved->config;
        for (auto it = fresh.config.cbegin(); it != fresh.config.cend(); ++it)
            merged.insert(it.key(), it.value());
        fresh.config = merged;
    }
    fresh.save(connection->serverID(), store);
}

QCoro::Task<void> ChatSettings::setConfig(ConfigOption option, QString value)
{
    auto &state = m_model.state;
    if (m_model.isDraft()) {
        // The choice is kept in draftConfig even when the option is not listed; the loop below
        // only updates what the draft shows.
        m_model.draftSetup().draftConfig.insert(option.id, value);
        for (auto &listed : state.info.config) {
            if (listed.id == option.id) {
                setOptionText(listed, value);
                m_model.republish();
                break;
            }
        }
        co_return;
    }
    QPointer<SessionModel> self(&m_model);
    // The slot and its old value are noted before the new one is shown, for the catch block to
    // restore. Both stay empty when the option is not listed, and then there is nothing to
    // restore.
    std::optional<qsizetype> position;
    std::optional<JSONValue> before;
    for (qsizetype i = 0; i < state.info.config.size(); ++i) {
        if (state.info.config.at(i).id == option.id) {
            position = i;
            before = state.info.config.at(i).currentValue;
            setOptionText(state.info.config[i], value);
            m_model.republish();
            break;
        }
    }
    // Clears the message of an earlier failed choice, so that one shown afterwards belongs to this
    // request.
    m_model.setChoiceProblem(std::nullopt);
    try {
        QPointer<SessionConnection> link = m_model.connection;
        // Thrown inside the try so that a missing connection takes the same path as a failed
        // request: the old value returns and the problem is shown.
        if (!link)
            throw CoreError::notConnected();
        const QJsonObject json = Setting{state.info.id, option.id, value}.toJson();
        const QByteArray reply = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSetConfig::name), json);
        Q_UNUSED(reply);
        if (!self)
            co_return;
        m_model.setProblem(std::nullopt);
        // The accepted value is written into a copy, because the live list may have changed during
        // the await. The defaults then hold what was accepted here, and the shown state is left as
        // it is.
        auto record = state.info;
        for (auto &listed : record.config) {
            if (listed.id == option.id)
                setOptionText(listed, value);
        }
        saveChatDefaults(record);
    } catch (...) {
        const auto error = std::current_exception();
        if (!self)
            co_return;
        // Put the old value back only while the option still holds the value set here.
        if (position && *position < state.info.config.size()) {
            // The list may have been replaced during the await, so the index alone proves nothing:
            // the size is checked first, then the id in that slot.
            auto &listed = state.info.config[*position];
            if (listed.id == option.id && listed.currentValue == JSONValue(value)) {
                listed.currentValue = before;
                m_model.republish();
            }
        }
        m_model.setChoiceProblem(describeConnectionError(error));
    }
}

QCoro::Task<void> ChatSettings::configure(std::optional<QString> agent, std::optional<QMap<QString, QString>> keys,
                                          QMap<QString, QString> config, std::optional<QString> note)
{
    if (!m_model.connection)
        co_return;
    QPointer<SessionModel> self(&m_model);
    auto &state = m_model.state;
    const auto &info = m_model.info();
    // Must be taken before setLocally runs, or it would record the new values. It serves both the
    // rollback below and the key note's Undo. Missing keys are recorded as an empty map, and an
    // option that is not listed or has no text is left out.
    KeyNote::Before before{info.agent, info.keys.value_or(QMap<QString, QString>()), {}};
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        for (const auto &option : info.config) {
            if (option.id == it.key()) {
                if (const auto text = option.currentText())
                    before.config.insert(it.key(), *text);
                break;
            }
        }
    }
    const auto setLocally = [this, &state](const QString &id, const QString &value) {
        for (auto &option : state.info.config) {
            if (option.id == id) {
                setOptionText(option, value);
                m_model.republish();
                return;
            }
        }
    };
    // Without note text this gives nothing, so passing it to setKeyNote clears the note;
    // undoKeyChange relies on that.
    const auto noteOf = [&]() { return note ? std::optional(KeyNote{*note, before}) : std::nullopt; };
    if (m_model.isDraft()) {
        // A draft's agent is not changed here: a call naming another agent ends before any key or
        // option is touched.
        if (agent && *agent != state.info.agent)
            co_return;
        if (keys) {
            // An empty map is stored as no keys at all, so a draft has one form for "none".
            state.info.keys = keys->isEmpty() ? std::nullopt : keys;
            m_model.republish();
        }
        auto &draftConfig = m_model.draftSetup().draftConfig;
        for (auto it = config.cbegin(); it != config.cend(); ++it) {
            draftConfig.insert(it.key(), it.value());
            setLocally(it.key(), it.value());
        }
        m_model.setChoiceProblem(std::nullopt);
        m_model.setKeyNote(noteOf());
        co_return;
    }
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        setLocally(it.key(), it.value());
    m_model.setChoiceProblem(std::nullopt);
    // Copied before the await, so that a failure is judged by the agent the request was made for,
    // even if the record changes meanwhile.
    const QString publishedAgent = m_model.info().agent;
    std::exception_ptr failure;
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        DaemonMethods::SessionConfigure::Params params;
        params.sessionId = state.info.id;
        // The agent is named only when it differs; an undo that passes the agent the chat already
        // has leaves it out.
        if (agent && *agent != publishedAgent)
            params.agent = agent;
        params.keys = keys;
        if (!config.isEmpty())
            params.config = config;
        const QByteArray reply = co_await link->send(QString::fromLatin1(DaemonMethods::SessionConfigure::name), params.toJson());
        Q_UNUSED(reply);
        if (!self)
            co_return;
        m_model.setProblem(std::nullopt);
        m_model.setKeyNote(noteOf());
        co_return;
    } catch (...) {
        // The handling below awaits, and C++ does not allow co_await inside a catch block, so the
        // exception is carried out of it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Only options were shown early. Agent and keys were not changed locally for a live chat, so
    // they need no rollback.
    for (auto it = before.config.cbegin(); it != before.config.cend(); ++it)
        setLocally(it.key(), it.value());
    // The error is judged against the agent asked for, or the chat's own when none was given. When
    // checkAgentError says the agent waits for a credential, the chat starts that wait instead of
    // showing a failed choice.
    const QString judged = agent.value_or(publishedAgent);
    bool waits = false;
    if (m_model.connection)
        waits = co_await m_model.connection->checkAgentError(failure, judged);
    if (!self)
        co_return;
    if (waits) {
        m_model.setAwaitingCredential(judged);
        m_model.setProblem(std::nullopt);
    } else {
        m_model.setChoiceProblem(describeConnectionError(failure));
    }
}

std::optional<qint64> ChatSettings::compactAt() const
{
    if (!m_model.isDraft())
        return m_model.info().compactAt;
    const auto &choice = m_model.draftCompact();
    if (const auto *at = std::get_if<CompactChoice::At>(&choice.value))
        return at->percent;
    // Any choice other than At and Unchanged falls through to no value, which stands for off, just
    // as setCompactAt turns no value into off.
    if (std::holds_alternative<CompactChoice::Unchanged>(choice.value))
        return defaultCompactPercent;
    return std::nullopt;
}

QCoro::Task<void> ChatSettings::setCompactAt(std::optional<qint64> percent)
{
    if (m_model.isDraft()) {
        m_model.setDraftCompact(percent ? CompactChoice::at(*percent) : CompactChoice::off());
        co_return;
    }
    QPointer<SessionConnection> link = m_model.connection;
    if (!link)
        co_return;
    QPointer<SessionModel> self(&m_model);
    try {
        const QJsonObject json = DaemonMethods::SessionSetCompact::Params{m_model.state.info.id, percent}.toJson();
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSetCompact::name), json);
        const auto reply = decodeReply<DaemonMethods::SessionSetCompact>(text);
        if (!self)
            co_return;
        // The link may have gone during the await while the model lives on, so it is checked
        // separately; the chat's own state is updated either way.
        if (link)
            link->replaceSession(reply.session);
        m_model.state.info.compactAt = percent;
        m_model.republish();
    } catch (...) {
        if (self)
            m_model.setProblem(describeConnectionError(std::current_exception()));
    }
}

QCoro::Task<void> ChatSettings::setKeys(QMap<QString, QString> keys)
{
    if (m_model.isDraft()) {
        m_model.setInfoKeys(keys);
        co_return;
    }
    const QJsonObject json = DaemonMethods::SessionSetKeys::Params{m_model.state.info.id, keys}.toJson();
    co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::SessionSetKeys::name), json);
}

QCoro::Task<void> ChatSettings::undoKeyChange()
{
    const auto &note = m_model.keyNote();
    if (!note)
        co_return;
    // Copied before the note is cleared, since note may refer to the very value that setKeyNote
    // replaces.
    const auto before = note->before;
    m_model.setKeyNote(std::nullopt);
    co_await configure(before.agent, before.keys, before.config, std::nullopt);
}

// ---- API keys -------------------------------------------------------------------------------

QCoro::Task<void> ChatSettings::useApiKey(ApiKey key, QMap<QString, QString> config)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!link)
        co_return;
    try {
        // The key has to be on the server before configure names its fingerprint; if that fails,
        // the chat's keys and options stay as they were.
        co_await link->ensureApiKeys(key);
    } catch (...) {
        if (self)
            m_model.setChoiceProblem(describeConnectionError(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Read after the await: a change of agent or keys that arrived meanwhile counts.
    const auto &info = m_model.info();
    const auto chatKeys = info.keys;
    StringMap keys;
    // Starts from the chat's own keys. For a listed agent that names the keys it takes,
    // keysForAgent narrows them; an agent that names none, or is not listed, keeps them all.
    if (const auto agent = m_model.listedAgent(info.agent)) {
        if (!chatKeys || chatKeys->isEmpty())
            keys = {};
        else if (!agent->keys || agent->keys->isEmpty())
            keys = *chatKeys;
        else
            keys = keysForAgent(*chatKeys, *agent);
    } else {
        keys = chatKeys.value_or(StringMap());
    }
    // Replaces an entry of the same name: {A: f1} with a key A of fingerprint f2 becomes {A: f2},
    // while other names stay.
    keys.insert(key.envName, key.fingerprint);
    // The caller's options are inserted second, so a model chosen by the caller wins over the one
    // modelForKey suggests.
    auto applied = modelForKey(key);
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        applied.insert(it.key(), it.value());
    // Worded before configure runs, because keyNoteText reads the model option that configure is
    // about to change.
    const QString note = keyNoteText(key, config);
    co_await configure(std::nullopt, keys, applied, note);
}

QMap<QString, QString> ChatSettings::modelForKey(const ApiKey &key) const
{
    const auto &info = m_model.info();
    const auto option = optionWithID(info, modelOptionID);
    if (!option)
        return {};
    const auto current = option->currentChoice();
    if (!current)
        return {};
    // The leading :: is needed: inside this class the plain name finds the member function, which
    // hides the free one. No model option, no current choice or no match gives an empty map,
    // meaning the model stays.
    const auto match = ::modelForKey(*current, info.agent, key.envName, option->options.value_or(QList<ConfigOption::Choice>()));
    if (!match)
        return {};
    return {{option->id, match->choice.value}};
}

QString ChatSettings::keyNoteText(const ApiKey &key, const QMap<QString, QString> &config) const
{
    const auto &info = m_model.info();
    // Works out the model the chat will have once the change is made: the caller's, else the one
    // switched to for this key, else the current one.
    QString model;
    if (const auto option = optionWithID(info, modelOptionID)) {
        if (const auto given = config.constFind(option->id); given != config.cend())
            model = *given;
        else if (const auto switched = modelForKey(key); switched.contains(option->id))
            model = switched.value(option->id);
        else
            model = option->currentText().value_or(QString());
    }
    const QString provider = providerName(key.envName);
    // The key counts as in use only if the agent, with that model, reads this very variable;
    // otherwise the note says the key was merely added.
    if (apiKeyEnvForAgent(info.agent, model) == key.envName)
        return QStringLiteral("Using your %1 key.").arg(provider);
    return QStringLiteral("Added your %1 key to this chat. Its models show here once %2 starts again.")
        .arg(provider, agentDisplayName(info.agent));
}
