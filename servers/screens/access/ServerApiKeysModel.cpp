/*
 * Turns a daemon's credential list, the server's agents, this device's keys and the stored server
 * record into rows and sheet choices for one server. bind() picks the app and server and wires
 * their signals; once the connection is up, load() fetches the list into m_list. Rows and choices
 * are worked out afresh on each read, so the signals only tell the view to read again. The view's
 * actions pass back an index into those lists, and daemon work goes through run() as coroutines
 * that end in load() when they succeed. Those coroutines hold a QPointer to the model and test it
 * after waiting.
 */
#include "servers/screens/access/ServerApiKeysModel.h"

#include "agents/AgentConnectState.h"

#include "agents/ApiKeyLibrary.h"
#include "agents/KeyProviders.h"
#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "core/vault/Vaults.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/screens/access/ServerCredentials.h"

#include <QVariantMap>

#include <algorithm>

ServerApiKeysModel::ServerApiKeysModel(AppModel &app, QUuid serverID, QObject *parent) : QObject(parent)
{
    bind(&app, serverID);
}

ServerApiKeysModel::ServerApiKeysModel(QObject *parent) : QObject(parent) {}

QObject *ServerApiKeysModel::appObject() const
{
    return m_app;
}

// An object that is not an AppModel casts to null, which unbinds the model instead of failing.
void ServerApiKeysModel::setAppObject(QObject *app)
{
    bind(qobject_cast<AppModel *>(app), m_serverID);
}

QString ServerApiKeysModel::serverIdText() const
{
    return m_serverID.isNull() ? QString() : m_serverID.toString(QUuid::WithoutBraces);
}

// Text that is not a valid UUID parses to the null id; bind() then clears the state and wires
// nothing.
void ServerApiKeysModel::setServerIdText(const QString &id)
{
    bind(m_app, QUuid::fromString(id));
}

// Moves the model to another app or server: drop the old signals, clear what belonged to the old
// server, wire the new one, then announce. QML sets the app and the id separately, so the first
// call usually has only one of them and wiring waits for the second.
void ServerApiKeysModel::bind(AppModel *app, QUuid serverID)
{
    // Setting the same pair again must not throw away a loaded list or an open sheet.
    if (app == m_app && serverID == m_serverID)
        return;
    if (m_app) {
        // Has to run before m_serverID is overwritten, because the old connection is looked up by
        // that id. Otherwise its signals would keep reaching this model.
        if (auto *old = m_app->existingConnection(m_serverID))
            disconnect(old, nullptr, this, nullptr);
        disconnect(&m_app->keys(), nullptr, this, nullptr);
        disconnect(&m_app->store(), nullptr, this, nullptr);
    }
    m_app = app;
    m_serverID = serverID;
    // The list, open sheet, waiting sign-in and problem all belong to the previous server, so none
    // may survive the switch.
    m_list.reset();
    m_changing.reset();
    m_afterChange = nullptr;
    m_problem.reset();
    if (app && !serverID.isNull())
        wire(*app);
    // Emitted only after every field is set, since a slot may read any property straight away.
    Q_EMIT shownChanged();
    Q_EMIT rowsChanged();
    Q_EMIT problemChanged();
    Q_EMIT changingChanged();
    loadWhenShown();
}

// Needs m_serverID already set. Every connection made here is undone in bind() by dropping
// whatever the sender has connected to this object, so a signal from a further sender needs a
// matching disconnect there.
void ServerApiKeysModel::wire(AppModel &app)
{
    ServerConnection &link = app.connection(m_serverID);
    connect(&link, &ServerConnection::stateChanged, this, [this] {
        Q_EMIT shownChanged();
        loadWhenShown();
    });
    // The list is read again whenever the daemon's agents change.
    connect(&link, &ServerConnection::agentsChanged, this, [this] {
        // Rows depend on the agents directly, so they are refreshed at once from the old list,
        // without waiting for the new answer.
        Q_EMIT rowsChanged();
        loadWhenShown();
    });
    // Local keys decide labels and which variables get a row, the defaults decide key order, and
    // the server record holds the stored plan choices. Each can change without a new answer from
    // the daemon.
    connect(&app.keys(), &ApiKeyLibrary::keysChanged, this, &ServerApiKeysModel::rowsChanged);
    connect(&app.keys(), &ApiKeyLibrary::defaultsChanged, this, &ServerApiKeysModel::rowsChanged);
    connect(&app.store(), &ServerStore::serversChanged, this, &ServerApiKeysModel::rowsChanged);
}

ServerApiKeysModel::~ServerApiKeysModel() = default;

ServerConnection *ServerApiKeysModel::connection() const
{
    return m_app ? m_app->existingConnection(m_serverID) : nullptr;
}

std::optional<Server> ServerApiKeysModel::server() const
{
    return m_app ? m_app->store().server(m_serverID) : std::nullopt;
}

bool ServerApiKeysModel::shown() const
{
    const auto *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::connected);
}

// Names the server in the message when its record still exists, and leaves the name out otherwise.
QString ServerApiKeysModel::describe(const std::exception &error) const
{
    const auto record = server();
    return describeConnectionError(error, record ? std::optional(record->name) : std::nullopt);
}

// Signals only on a real change, so clearing an already empty problem after each load stays
// silent.
void ServerApiKeysModel::setProblem(std::optional<QString> value)
{
    if (value == m_problem)
        return;
    m_problem = std::move(value);
    Q_EMIT problemChanged();
}

void ServerApiKeysModel::setChanging(std::optional<QString> value)
{
    if (value == m_changing)
        return;
    m_changing = std::move(value);
    Q_EMIT changingChanged();
}

QString ServerApiKeysModel::emptyText() const
{
    return tr("No keys, and none to send yet: add one in API Keys.");
}

QList<ApiKey> ServerApiKeysModel::keysForEnv(const QString &envName) const
{
    if (!m_app)
        return {};
    const ApiKeyLibrary &library = m_app->keys();
    const QString defaultKey = library.defaults().value(envName);
    QList<ApiKey> out;
    for (const auto &key : library.keys())
        if (key.envName == envName)
            out << key;
    // Stable, so keys other than the default keep the library's order: with K1, K2, K3 and K3 as
    // default the result is K3, K1, K2.
    std::stable_partition(out.begin(), out.end(), [&](const ApiKey &k) { return k.fingerprint == defaultKey; });
    return out;
}

// Counts distinct fingerprints, not entries: a key listed twice under one variable counts once.
// Zero before the first load.
int ServerApiKeysModel::serverKeyCount(const QString &envName) const
{
    if (!m_list)
        return 0;
    QSet<QString> fingerprints;
    for (const auto &key : m_list->keys)
        if (key.name == envName)
            fingerprints.insert(key.fingerprint);
    return int(fingerprints.size());
}

// The daemon can report a variable by name without listing a key for it, so either source is
// enough.
bool ServerApiKeysModel::daemonHas(const QString &envName) const
{
    return (m_list && m_list->names.contains(envName)) || serverKeyCount(envName) >= 1;
}

// Collects variables in order without duplicates: names the daemon reports, then names of its
// keys, then the first variable each agent's plan replaces, then known providers for which this
// device has a key. With names [A], keys under A and B and a plan replacing C, the result is A, B,
// C.
QStringList ServerApiKeysModel::rowVariables() const
{
    if (!m_list)
        return {};
    QStringList out = m_list->names;
    QStringList candidates;
    for (const auto &key : m_list->keys)
        candidates << key.name;
    if (const auto *link = connection())
        for (const auto &agent : link->agents())
            if (agent.plan && !agent.plan->replaces.isEmpty())
                candidates << agent.plan->replaces.first();
    for (const auto &provider : KeyProvider::known())
        if (!keysForEnv(provider.envName).isEmpty())
            candidates << provider.envName;
    for (const auto &candidate : candidates)
        if (!out.contains(candidate))
            out << candidate;
    return out;
}

// Only the first variable in a custom provider agent's key list counts; an agent that lists the
// variable second does not match. The first matching agent wins.
std::optional<QString> ServerApiKeysModel::customProviderTitle(const QString &envName) const
{
    const auto *link = connection();
    if (!link)
        return std::nullopt;
    for (const auto &agent : link->agents())
        if (agent.provider && agent.keys && !agent.keys->isEmpty() && agent.keys->first() == envName)
            return providerTitle(agent);
    return std::nullopt;
}

std::optional<AgentInfo> ServerApiKeysModel::planAgent(const QString &envName) const
{
    const auto *link = connection();
    if (!link)
        return std::nullopt;
    for (const auto &agent : link->agents())
        if (!agent.provider && agent.plan && !agent.plan->replaces.isEmpty() && agent.plan->replaces.first() == envName)
            return agent;
    return std::nullopt;
}

// The stored choice is asked first: "plan:claude" gives "Claude plan", and an unrecognised plan id
// still counts as a plan. Without a stored plan choice, the connection's own keys for the plan
// agent decide.
std::optional<QString> ServerApiKeysModel::planUse(const QString &envName) const
{
    if (const auto record = server()) {
        const QString choice = record->keyChoices().value(envName);
        if (choice.startsWith(QLatin1String("plan:"))) {
            if (choice == QLatin1String("plan:chatgpt"))
                return tr("ChatGPT plan");
            if (choice == QLatin1String("plan:claude"))
                return tr("Claude plan");
            return tr("Your plan");
        }
    }
    const auto agent = planAgent(envName);
    const auto *link = connection();
    // A stored choice such as "server" also gets here, so the plan still shows when the connection
    // reports "plan:" plus that plan's id for the variable.
    if (agent && link && link->keys(*agent).value(envName) == QStringLiteral("plan:") + agent->plan->id)
        return agent->plan->name;
    return std::nullopt;
}

// The order of the checks is the precedence: custom provider, plan, the server's default key, then
// the fallback texts. Moving one changes what the row claims when several apply.
QString ServerApiKeysModel::useText(const QString &envName) const
{
    if (const auto custom = customProviderTitle(envName))
        return *custom;
    if (const auto plan = planUse(envName))
        return *plan;
    if (m_list && m_list->names.contains(envName)) {
        for (const auto &key : m_list->keys)
            if (key.name == envName && key.isDefault) {
                // The daemon's key is matched to this device's library by fingerprint, since the
                // label is taken from the local record.
                if (const auto local = m_app ? m_app->keys().key(key.fingerprint) : std::nullopt)
                    return local->label;
                return tr("A key not on this device");
            }
        // The daemon reports the variable as set, but none of its listed keys is the default for
        // it.
        return tr("Set");
    }
    return serverKeyCount(envName) > 0 ? tr("No default key") : tr("No key");
}

// A variable that feeds a custom provider can change only if an installed agent without a custom
// provider also lists it. After that there must be something to offer: a local key, a plan, or
// something on the server to remove.
bool ServerApiKeysModel::canChange(const QString &envName) const
{
    if (customProviderTitle(envName)) {
        bool usedDirectly = false;
        if (const auto *link = connection())
            for (const auto &agent : link->agents())
                usedDirectly = usedDirectly
                    || (agent.installed && !agent.provider && agent.keys && agent.keys->contains(envName));
        if (!usedDirectly)
            return false;
    }
    return !keysForEnv(envName).isEmpty() || planAgent(envName) || daemonHas(envName);
}

// Gives a note only when the server holds a key for the variable that is not its default. A
// default F1 plus an extra F2 gives a count of 2 and "Removes all 2 …"; a default alone gives no
// note.
std::optional<QString> ServerApiKeysModel::removalNote(const QString &envName) const
{
    if (!m_list)
        return std::nullopt;
    const bool extra = std::any_of(m_list->keys.begin(), m_list->keys.end(),
                                   [&](const CredentialList::ServerKey &k) { return k.name == envName && !k.isDefault; });
    if (!extra)
        return std::nullopt;
    const int count = serverKeyCount(envName);
    const QString provider = providerName(envName);
    if (count == 1)
        return tr("Removes the ") + provider + tr(" key from this server");
    return tr("Removes all ") + QString::number(count) + QLatin1Char(' ') + provider + tr(" keys from this server");
}

// Each variable's row is followed at once by its extra keys. remove() takes an index into this
// list, so the order must match what rowValues() hands to the view.
QList<ServerApiKeysModel::Row> ServerApiKeysModel::rows() const
{
    QList<Row> out;
    if (!m_list)
        return out;
    for (const QString &envName : rowVariables()) {
        Row row;
        row.envName = envName;
        row.label = providerName(envName);
        row.use = useText(envName);
        row.canChange = canChange(envName);
        // A variable known by name alone has a count of 0 and still gets the singular title; two
        // or more distinct keys get "Remove All".
        if (daemonHas(envName))
            row.removal = serverKeyCount(envName) < 2 ? tr("Remove from This Server") : tr("Remove All from This Server");
        out << row;
        for (const auto &key : m_list->keys) {
            // The default key is already covered by the variable's own row.
            if (key.name != envName || key.isDefault)
                continue;
            Row extra;
            extra.kind = Row::Kind::extraKey;
            extra.envName = envName;
            extra.label = providerName(envName);
            const auto local = m_app ? m_app->keys().key(key.fingerprint) : std::nullopt;
            extra.use = local ? local->label : tr("A key not on this device");
            extra.removal = tr("Remove from This Server");
            extra.fingerprint = key.fingerprint;
            out << extra;
        }
    }
    return out;
}

// The fingerprint is left out, so the view refers back to a row by index. A missing removal title
// becomes an empty string.
QVariantList ServerApiKeysModel::rowValues() const
{
    QVariantList out;
    for (const auto &row : rows())
        out << QVariantMap{
            {QStringLiteral("extra"), row.kind == Row::Kind::extraKey},
            {QStringLiteral("envName"), row.envName},
            {QStringLiteral("label"), row.label},
            {QStringLiteral("use"), row.use},
            {QStringLiteral("canChange"), row.canChange},
            {QStringLiteral("removal"), row.removal.value_or(QString())},
        };
    return out;
}

QStringList ServerApiKeysModel::footerLines() const
{
    QStringList out{tr("Vantle sends only the keys you choose. Change or remove them here.")};
    // Adds a line for each agent that has a plan, no custom provider, and a non-empty set of keys
    // from the connection.
    if (const auto *link = connection())
        for (const auto &agent : link->agents())
            if (!agent.provider && agent.plan && !link->keys(agent).isEmpty())
                out << tr("New ") + agent.name + tr(" chats here use your ") + agent.plan->name + QLatin1Char('.');
    return out;
}

QString ServerApiKeysModel::sheetTitle() const
{
    if (!m_changing)
        return {};
    const auto record = server();
    return tr("Default ") + providerName(*m_changing) + tr(" key on ") + (record ? record->name : QString());
}

// Empty unless a variable is being changed. choose() indexes into this list, so the order here
// fixes what an index means: local keys, plan, the server's key, no key.
QList<ServerApiKeysModel::Choice> ServerApiKeysModel::choices() const
{
    QList<Choice> out;
    if (!m_changing)
        return out;
    const QString envName = *m_changing;
    // The fingerprint of the server's default key, used to mark the matching local key with "On
    // this server".
    std::optional<QString> serverKey;
    if (m_list)
        for (const auto &key : m_list->keys)
            if (key.name == envName && key.isDefault) {
                serverKey = key.fingerprint;
                break;
            }
    for (const auto &key : keysForEnv(envName)) {
        Choice choice{Choice::Kind::key, key.label, std::nullopt, false, key.fingerprint};
        if (serverKey && *serverKey == key.fingerprint)
            choice.subtitle = tr("On this server");
        out << choice;
    }
    // At most one plan is offered. When it is not signed in, the option asks for a sign-in instead
    // of switching at once.
    if (const auto agent = planAgent(envName)) {
        if (agent->plan->signedIn)
            out << Choice{Choice::Kind::plan, agent->plan->name, std::nullopt, false, {}};
        else
            out << Choice{
                Choice::Kind::planSignIn, tr("Use your ") + agent->plan->name + QStringLiteral("…"), std::nullopt, false, {}};
    }
    // Going back to the server's key makes sense only while a plan is in use and the daemon still
    // reports the variable by name.
    if (planUse(envName) && m_list && m_list->names.contains(envName))
        out << Choice{Choice::Kind::serverKey, tr("The Server's Key"), std::nullopt, false, {}};
    if (daemonHas(envName))
        out << Choice{Choice::Kind::noKey, tr("No Key"), removalNote(envName), true, {}};
    return out;
}

QVariantList ServerApiKeysModel::choiceValues() const
{
    QVariantList out;
    for (const auto &choice : choices())
        out << QVariantMap{
            {QStringLiteral("title"), choice.title},
            {QStringLiteral("subtitle"), choice.subtitle.value_or(QString())},
            {QStringLiteral("destructive"), choice.destructive},
            {QStringLiteral("isKey"), choice.kind == Choice::Kind::key},
        };
    return out;
}

// Hands the work a QPointer rather than `this`, because the task may outlive the model. Work
// passed in must test the pointer before using it.
void ServerApiKeysModel::run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerApiKeysModel>)> work)
{
    QPointer<ServerApiKeysModel> self(this);
    startTask(what, [self, work](TaskHandle) -> QCoro::Task<void> { co_await work(self); });
}

// Called on bind, state changes and agent changes; it does nothing until the connection is
// connected.
void ServerApiKeysModel::loadWhenShown()
{
    if (!shown())
        return;
    run("listing a server's API keys", [](QPointer<ServerApiKeysModel> self) -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

// On failure the previous list stays in place and only the problem text changes. On success any
// earlier problem is cleared.
QCoro::Task<void> ServerApiKeysModel::load()
{
    QPointer<ServerApiKeysModel> self(this);
    if (!m_app)
        co_return;
    ServerCredentials credentials(*m_app, m_serverID);
    try {
        CredentialList list = co_await credentials.listCredentials();
        // The model may have been destroyed while the request was under way, so no member may be
        // touched before this test.
        if (!self)
            co_return;
        m_list = std::move(list);
        Q_EMIT rowsChanged();
        setProblem(std::nullopt);
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
    }
}

// Works on a copy of the server record and writes it back through saveServer(), leaving the
// choices for other variables as they were.
void ServerApiKeysModel::setKeyChoice(const std::optional<QString> &choice, const QString &envName)
{
    if (!m_app)
        return;
    auto record = m_app->store().server(m_serverID);
    if (!record)
        return;
    QMap<QString, QString> choices = record->keyChoices();
    if (choice)
        choices.insert(envName, *choice);
    else
        choices.remove(envName);
    // An empty map is stored as no value, so removing the last choice leaves nothing behind in the
    // record.
    record->storedKeyChoices = choices.isEmpty() ? std::nullopt : std::optional(choices);
    try {
        m_app->saveServer(*record, false);
    } catch (const std::exception &error) {
        setProblem(describe(error));
    }
}

// Reads the secret from the vault, sends it, refreshes the connection, then updates the stored
// choice and reloads. If the request or refresh throws, the stored choice is left as it was.
QCoro::Task<void> ServerApiKeysModel::sendKey(ApiKey key)
{
    QPointer<ServerApiKeysModel> self(this);
    if (!m_app)
        co_return;
    const QString envName = key.envName;
    std::optional<QString> secret;
    try {
        secret = ApiKeyVault::value(key.fingerprint);
    } catch (const std::exception &error) {
        setProblem(describe(error));
        co_return;
    }
    if (!secret) {
        // The record is here but its secret is not: say so rather than send nothing quietly.
        setProblem(ApiKeyMissing().message());
        co_return;
    }
    // A QPointer, since the connection may go away during the request; it is tested again before
    // refresh().
    QPointer<ServerConnection> link(&m_app->connection(m_serverID));
    try {
        // Built apart from the co_await: g++ 12 cannot keep an initializer list alive across one.
        StringMap values;
        values.insert(envName, *secret);
        const DaemonMethods::CredentialsSet::Params params{values, true};
        co_await link->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsSet::name), params);
        if (!self || !link)
            co_return;
        co_await link->refresh();
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
        co_return;
    }
    if (!self)
        co_return;
    // Sending a key moves the variable off a plan. For the "claude" plan that is stored as an
    // explicit "server" choice; for other plans, or none, the stored choice is removed.
    const auto agent = planAgent(envName);
    setKeyChoice(agent && agent->plan->id == QLatin1String("claude") ? std::optional<QString>(QStringLiteral("server"))
                                                                     : std::nullopt,
                 envName);
    co_await load();
}

QCoro::Task<void> ServerApiKeysModel::removeVariable(QString envName)
{
    QPointer<ServerApiKeysModel> self(this);
    if (!m_app)
        co_return;
    ServerCredentials credentials(*m_app, m_serverID);
    try {
        co_await credentials.removeServerApiKey(envName);
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
        // Stops before load(), because a successful load would clear the problem just set.
        co_return;
    }
    if (self)
        co_await load();
}

QCoro::Task<void> ServerApiKeysModel::removeKey(QString envName, QString fingerprint)
{
    QPointer<ServerApiKeysModel> self(this);
    if (!m_app)
        co_return;
    ServerCredentials credentials(*m_app, m_serverID);
    try {
        co_await credentials.removeServerApiKeys(envName, fingerprint);
    } catch (const std::exception &error) {
        if (self)
            setProblem(describe(error));
        co_return;
    }
    if (self)
        co_await load();
}

void ServerApiKeysModel::change(const QString &envName)
{
    setChanging(envName);
}

void ServerApiKeysModel::cancelChange()
{
    setChanging(std::nullopt);
}

// The list is rebuilt here, so the index is checked against the current choices rather than those
// the view last read.
void ServerApiKeysModel::choose(int index)
{
    const QList<Choice> all = choices();
    if (index < 0 || index >= all.size() || !m_changing)
        return;
    const Choice choice = all[index];
    const QString envName = *m_changing;
    // The choice and agent are taken before setChanging() clears the variable, as choices() is
    // empty without one.
    const auto agent = planAgent(envName);
    setChanging(std::nullopt);
    switch (choice.kind) {
    case Choice::Kind::key: {
        // Looked up again by fingerprint, because a Choice carries the title and fingerprint but
        // not the whole key.
        const auto key = m_app ? m_app->keys().key(choice.fingerprint) : std::nullopt;
        if (!key)
            return;
        const ApiKey chosen = *key;
        run("sending an API key to a server", [chosen](QPointer<ServerApiKeysModel> self) -> QCoro::Task<void> {
            if (self)
                co_await self->sendKey(chosen);
        });
        return;
    }
    case Choice::Kind::plan:
        // A plan choice exists only when planAgent() found an agent, and nothing has been awaited
        // since, so `agent` is set here.
        setKeyChoice(QStringLiteral("plan:") + agent->plan->id, envName);
        return;
    case Choice::Kind::planSignIn: {
        const QString agentID = agent->id;
        const QString planID = agent->plan->id;
        // Held back until sheetDismissed(), so the sign-in does not start while this sheet is
        // still up. The ids are copied because `agent` is local.
        m_afterChange = [this, envName, agentID, planID] { Q_EMIT planSignInRequested(envName, agentID, planID); };
        return;
    }
    case Choice::Kind::serverKey:
        setKeyChoice(agent && agent->plan->id == QLatin1String("claude") ? std::optional<QString>(QStringLiteral("server"))
                                                                         : std::nullopt,
                     envName);
        return;
    case Choice::Kind::noKey:
        run("removing API keys from a server", [envName](QPointer<ServerApiKeysModel> self) -> QCoro::Task<void> {
            if (self)
                co_await self->removeVariable(envName);
        });
        return;
    }
}

// Also closes the choice when the view dismissed the sheet by itself.
void ServerApiKeysModel::sheetDismissed()
{
    setChanging(std::nullopt);
    // The exchange empties m_afterChange before the call, so the work runs once even if dismissal
    // is reported again.
    if (auto after = std::exchange(m_afterChange, nullptr))
        after();
}

// Rows without a removal title are ignored, as are indexes out of range.
void ServerApiKeysModel::remove(int index)
{
    const QList<Row> all = rows();
    if (index < 0 || index >= all.size() || !all[index].removal)
        return;
    const Row row = all[index];
    // An extra key row removes that one fingerprint; a variable row removes everything held under
    // its name.
    if (row.kind == Row::Kind::extraKey)
        run("removing an API key from a server", [row](QPointer<ServerApiKeysModel> self) -> QCoro::Task<void> {
            if (self)
                co_await self->removeKey(row.envName, row.fingerprint);
        });
    else
        run("removing API keys from a server", [row](QPointer<ServerApiKeysModel> self) -> QCoro::Task<void> {
            if (self)
                co_await self->removeVariable(row.envName);
        });
}

// Stores the same form planUse() reads: "chatgpt" becomes "plan:chatgpt", shown as "ChatGPT plan".
void ServerApiKeysModel::signedInWithPlan(const QString &envName, const QString &planID)
{
    setKeyChoice(QStringLiteral("plan:") + planID, envName);
}
