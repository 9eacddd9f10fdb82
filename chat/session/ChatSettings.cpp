// A chat's settings: folder, title, permission mode, agent options, keys and compaction. A draft
// changes only its own state; a live chat sends one request and waits for the daemon's events.

#include "chat/session/SessionModel.h"

#include "core/Defaults.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

namespace {
constexpr qint64 defaultCompactPercent = 60;

void setOptionText(ConfigOption &option, const QString &value)
{
    option.currentValue = JSONValue(value);
}
} // namespace

QString SessionModel::folder() const
{
    if (!m_info.cwd.isEmpty())
        return m_info.cwd;
    if (const auto home = connection ? connection->home() : std::nullopt)
        return *home;
    return QStringLiteral("/");
}

QCoro::Task<void> SessionModel::setCwd(QString path)
{
    if (m_isDraft) {
        state.info.cwd = path;
        if (batchDepth == 0)
            publish();
        co_return;
    }
    const QJsonObject json = DaemonMethods::SessionSetCwd::Params{state.info.id, path}.toJson();
    co_await runRequest(QString::fromLatin1(DaemonMethods::SessionSetCwd::name), json);
}

QCoro::Task<void> SessionModel::rename(QString title)
{
    if (m_isDraft) {
        state.info.title = title;
        if (batchDepth == 0)
            publish();
        co_return;
    }
    const QJsonObject json = DaemonMethods::SessionRename::Params{state.info.id, title}.toJson();
    co_await runRequest(QString::fromLatin1(DaemonMethods::SessionRename::name), json);
}

QCoro::Task<void> SessionModel::setPermissions(Permissions mode)
{
    if (m_isDraft) {
        state.info.permissions = mode;
        if (batchDepth == 0)
            publish();
        co_return;
    }
    QPointer<SessionModel> self(this);
    const QJsonObject json = DaemonMethods::SessionSetPermissions::Params{state.info.id, mode}.toJson();
    const bool done = co_await runRequest(QString::fromLatin1(DaemonMethods::SessionSetPermissions::name), json);
    if (!self || !done)
        co_return;
    auto record = state.info;
    record.permissions = mode;
    saveChatDefaults(record);
}

void SessionModel::saveChatDefaults(const SessionInfo &record)
{
    if (!connection)
        return;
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

QCoro::Task<void> SessionModel::setConfig(ConfigOption option, QString value)
{
    if (m_isDraft) {
        draftConfig.insert(option.id, value);
        for (auto &listed : state.info.config) {
            if (listed.id == option.id) {
                setOptionText(listed, value);
                if (batchDepth == 0)
                    publish();
                break;
            }
        }
        co_return;
    }
    QPointer<SessionModel> self(this);
    std::optional<qsizetype> position;
    std::optional<JSONValue> before;
    for (qsizetype i = 0; i < state.info.config.size(); ++i) {
        if (state.info.config.at(i).id == option.id) {
            position = i;
            before = state.info.config.at(i).currentValue;
            setOptionText(state.info.config[i], value);
            if (batchDepth == 0)
                publish();
            break;
        }
    }
    setChoiceProblem(std::nullopt);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const QJsonObject json = Setting{state.info.id, option.id, value}.toJson();
        const QByteArray reply = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSetConfig::name), json);
        Q_UNUSED(reply);
        if (!self)
            co_return;
        setProblem(std::nullopt);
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
            auto &listed = state.info.config[*position];
            if (listed.id == option.id && listed.currentValue == JSONValue(value)) {
                listed.currentValue = before;
                if (batchDepth == 0)
                    publish();
            }
        }
        setChoiceProblem(describeConnectionError(error));
    }
}

QCoro::Task<void> SessionModel::configure(std::optional<QString> agent, std::optional<QMap<QString, QString>> keys,
                                          QMap<QString, QString> config, std::optional<QString> note)
{
    if (!connection)
        co_return;
    QPointer<SessionModel> self(this);
    KeyNote::Before before{m_info.agent, m_info.keys.value_or(QMap<QString, QString>()), {}};
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        for (const auto &option : m_info.config) {
            if (option.id == it.key()) {
                if (const auto text = option.currentText())
                    before.config.insert(it.key(), *text);
                break;
            }
        }
    }
    const auto setLocally = [this](const QString &id, const QString &value) {
        for (auto &option : state.info.config) {
            if (option.id == id) {
                setOptionText(option, value);
                if (batchDepth == 0)
                    publish();
                return;
            }
        }
    };
    const auto noteOf = [&]() { return note ? std::optional(KeyNote{*note, before}) : std::nullopt; };
    if (m_isDraft) {
        if (agent && *agent != state.info.agent)
            co_return;
        if (keys) {
            state.info.keys = keys->isEmpty() ? std::nullopt : keys;
            if (batchDepth == 0)
                publish();
        }
        for (auto it = config.cbegin(); it != config.cend(); ++it) {
            draftConfig.insert(it.key(), it.value());
            setLocally(it.key(), it.value());
        }
        setChoiceProblem(std::nullopt);
        setKeyNote(noteOf());
        co_return;
    }
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        setLocally(it.key(), it.value());
    setChoiceProblem(std::nullopt);
    const QString publishedAgent = m_info.agent;
    std::exception_ptr failure;
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        DaemonMethods::SessionConfigure::Params params;
        params.sessionId = state.info.id;
        if (agent && *agent != publishedAgent)
            params.agent = agent;
        params.keys = keys;
        if (!config.isEmpty())
            params.config = config;
        const QByteArray reply =
            co_await link->send(QString::fromLatin1(DaemonMethods::SessionConfigure::name), params.toJson());
        Q_UNUSED(reply);
        if (!self)
            co_return;
        setProblem(std::nullopt);
        setKeyNote(noteOf());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    for (auto it = before.config.cbegin(); it != before.config.cend(); ++it)
        setLocally(it.key(), it.value());
    const QString judged = agent.value_or(publishedAgent);
    bool waits = false;
    if (connection)
        waits = co_await connection->checkAgentError(failure, judged);
    if (!self)
        co_return;
    if (waits) {
        setAwaitingCredential(judged);
        setProblem(std::nullopt);
    } else {
        setChoiceProblem(describeConnectionError(failure));
    }
}

std::optional<qint64> SessionModel::compactAt() const
{
    if (!m_isDraft)
        return m_info.compactAt;
    if (const auto *at = std::get_if<CompactChoice::At>(&m_draftCompact.value))
        return at->percent;
    if (std::holds_alternative<CompactChoice::Unchanged>(m_draftCompact.value))
        return defaultCompactPercent;
    return std::nullopt;
}

QCoro::Task<void> SessionModel::setCompactAt(std::optional<qint64> percent)
{
    if (m_isDraft) {
        setDraftCompact(percent ? CompactChoice::at(*percent) : CompactChoice::off());
        co_return;
    }
    QPointer<SessionConnection> link = connection;
    if (!link)
        co_return;
    QPointer<SessionModel> self(this);
    try {
        const QJsonObject json = DaemonMethods::SessionSetCompact::Params{state.info.id, percent}.toJson();
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSetCompact::name), json);
        const auto reply = decodeReply<DaemonMethods::SessionSetCompact>(text);
        if (!self)
            co_return;
        if (link)
            link->replaceSession(reply.session);
        state.info.compactAt = percent;
        if (batchDepth == 0)
            publish();
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
    }
}

QCoro::Task<void> SessionModel::setKeys(QMap<QString, QString> keys)
{
    if (m_isDraft) {
        setInfoKeys(keys);
        co_return;
    }
    const QJsonObject json = DaemonMethods::SessionSetKeys::Params{state.info.id, keys}.toJson();
    co_await runRequest(QString::fromLatin1(DaemonMethods::SessionSetKeys::name), json);
}

QCoro::Task<void> SessionModel::undoKeyChange()
{
    if (!m_keyNote)
        co_return;
    const auto before = m_keyNote->before;
    setKeyNote(std::nullopt);
    co_await configure(before.agent, before.keys, before.config, std::nullopt);
}

QCoro::Task<void> SessionModel::pruneDraftKeys()
{
    QPointer<SessionConnection> link = connection;
    if (!state.info.keys || !link)
        co_return;
    QPointer<SessionModel> self(this);
    QSet<QString> held;
    try {
        const CredentialList list = co_await link->listCredentials();
        for (const auto &key : list.keys)
            held.insert(key.fingerprint);
    } catch (...) {
        co_return; // a failed list leaves the keys as they are
    }
    if (!self || !state.info.keys)
        co_return;
    QMap<QString, QString> kept;
    for (auto it = state.info.keys->cbegin(); it != state.info.keys->cend(); ++it) {
        if (it.value().startsWith(QLatin1String("plan:")) || held.contains(it.value()))
            kept.insert(it.key(), it.value());
    }
    if (kept != *state.info.keys)
        setInfoKeys(kept);
}
