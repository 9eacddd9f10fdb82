/*
 * Backs the Chat Settings sheet: its getters work out what to show from the chat's model, the
 * server's connection and the app's stores each time they are read. Changes in those sources are
 * passed on through one signal, changed, which makes the bound properties read again. Changes the
 * person makes go out through run(), which starts a task, counts it and logs its failure. The
 * tasks hold QPointers, so the sheet or the chat may go away while one runs. Switching the agent
 * of a started chat takes two steps, a pending switch and then a button of its prompt, and full
 * access likewise waits for a confirmation.
 */
#include "chat/screens/SessionSettings.h"

#include "agents/AgentConnectState.h"

#include "agents/AgentDisplayName.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "chat/screens/AgentSettings.h"
#include "chat/screens/ServerCredentials.h"
#include "chat/session/SessionModel.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/Versions.h"
#include "files/FolderPicker.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "usage/UsageStore.h"

#include <QLocale>

// The model may be null: the getters then fall back to empty values and the sheet shows no chat.
// Asking the app for the connection here also ties the sheet to that server's agents, hello and
// schedules.
SessionSettings::SessionSettings(AppModel &app, SessionModel *model, QUuid serverID, QObject *parent)
    : QObject(parent), serverID(serverID), m_app(&app), m_model(model)
{
    // The values are computed when read, so forwarding each source's signal to changed is enough;
    // a source left out here would leave its fields stale until something else changed.
    if (m_model) {
        connect(m_model, &SessionModel::infoChanged, this, &SessionSettings::changed);
        connect(m_model, &SessionModel::problemChanged, this, &SessionSettings::changed);
        connect(m_model, &SessionModel::isCreatingChanged, this, &SessionSettings::changed);
        connect(m_model, &SessionModel::draftCompactChanged, this, &SessionSettings::changed);
        connect(m_model, &SessionModel::commandsChanged, this, &SessionSettings::changed);
    }
    ServerConnection *link = &app.connection(serverID);
    connect(link, &ServerConnection::agentsChanged, this, &SessionSettings::changed);
    connect(link, &ServerConnection::helloChanged, this, &SessionSettings::changed);
    connect(link, &ServerConnection::schedulesChanged, this, &SessionSettings::changed);
    connect(&app.keys(), &ApiKeyLibrary::keysChanged, this, &SessionSettings::changed);
}

SessionSettings::~SessionSettings() = default;

QString SessionSettings::chatID() const
{
    return m_model ? m_model->info().id : QString();
}

SessionModel *SessionSettings::model() const
{
    return m_model;
}

// Dereferences m_app without a test, so callers check m_app first; a new caller has to do the
// same, above all after a co_await.
ServerConnection &SessionSettings::connection() const
{
    return m_app->connection(serverID);
}

// Holds the edited text only; nothing reaches the server until commitName().
void SessionSettings::setName(const QString &value)
{
    if (m_name == value)
        return;
    m_name = value;
    Q_EMIT nameChanged();
}

// Emits only on a real change, so a repeated value causes no needless re-read of the sheet.
void SessionSettings::setWorking(bool value)
{
    if (m_working == value)
        return;
    m_working = value;
    Q_EMIT changed();
}

// Starts one change as a main-thread task; `marksWorking` holds the form while it runs.
void SessionSettings::run(const char *what, std::function<QCoro::Task<void>()> body, bool marksWorking)
{
    // The sheet can be closed while the body runs. The body still finishes, and the bookkeeping
    // after it is skipped when self is gone.
    QPointer<SessionSettings> self(this);
    // Counted before the task starts, so runningTasks() already includes it when run() returns.
    // The working flag is set just as early, so a second choice made right away is refused by the
    // methods that test m_working.
    ++m_running;
    if (marksWorking)
        setWorking(true);
    startTask(what, [self, body, marksWorking](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await body();
        } catch (...) {
            // Caught here so that the count and the working flag below are put back after a
            // failure too. The sheet itself reports nothing from this path; the failure goes to
            // the log.
            qCInfo(lcChat, "a chat settings change failed: %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
        if (!self)
            co_return;
        --self->m_running;
        if (marksWorking)
            self->setWorking(false);
    });
}

// The chat's own activity, as its model tells it. It is separate from m_working, which stands for
// a change this sheet is sending; the agent, folder button and credential checks look at both.
bool SessionSettings::busy() const
{
    return m_model && m_model->isWorking();
}

bool SessionSettings::isDraft() const
{
    return m_model && m_model->isDraft();
}

QString SessionSettings::serverName() const
{
    const auto server = m_app ? m_app->store().server(serverID) : std::nullopt;
    return server ? server->name : QString();
}

// Finds the chat's agent by id in the connection's current list and returns a copy. It is empty
// when the list lacks that id, so callers must handle a chat whose agent is unknown.
std::optional<AgentInfo> SessionSettings::agent() const
{
    if (!m_model || !m_app)
        return std::nullopt;
    for (const AgentInfo &listed : connection().agents())
        if (listed.id == m_model->info().agent)
            return listed;
    return std::nullopt;
}

// Agents listed but not installed are left out, so chooseAgent() cannot pick one, and
// agentIsMenu() counts installed agents alone.
QList<AgentInfo> SessionSettings::installedAgents() const
{
    QList<AgentInfo> list;
    if (m_app)
        for (const AgentInfo &listed : connection().agents())
            if (listed.installed)
                list << listed;
    return list;
}

// The listed name wins; with the agent not listed, a name is made from the id alone.
QString SessionSettings::agentTitle() const
{
    if (const auto a = agent())
        return a->name;
    return m_model ? agentDisplayName(m_model->info().agent) : QString();
}

QString SessionSettings::providerLine() const
{
    const auto a = agent();
    return a ? providerTitle(*a).value_or(QString()) : QString();
}

QString SessionSettings::folder() const
{
    return m_model ? m_model->info().cwd : QString();
}

// Hidden in one case: the agent is listed, says canMoveFolder is false, and the chat is no draft.
// An unknown agent, or one that doesn't say, counts as able to move.
bool SessionSettings::showsFolderButton() const
{
    const auto a = agent();
    return !a || a->canMoveFolder.value_or(true) || isDraft();
}

// Besides an idle chat and no running change, this needs a non-null ssh() on the connection, so
// the button goes grey without one.
bool SessionSettings::folderButtonEnabled() const
{
    return !busy() && !m_working && m_app && connection().ssh() != nullptr;
}

QString SessionSettings::folderNote() const
{
    if (showsFolderButton())
        return {};
    // Dereferencing agent() holds because showsFolderButton() returns true whenever agent() is
    // empty. Loosening that test would break this line.
    return agent()->name + QStringLiteral(" can't move to another folder: it keeps working where it started.");
}

// Offered only once the server has said hello with version 0.5.26 or later and the chat's model
// allows compaction; before the hello it stays hidden.
bool SessionSettings::showsCompaction() const
{
    if (!m_model || !m_app)
        return false;
    const auto &hello = connection().hello();
    return hello && versionAtLeast(hello->daemon.version, QStringLiteral("0.5.26")) && m_model->canCompact();
}

bool SessionSettings::compactOn() const
{
    return m_model && m_model->compactAt().has_value();
}

// 0 stands for no threshold, the same case in which compactOn() is false.
int SessionSettings::compactAtValue() const
{
    return m_model ? int(m_model->compactAt().value_or(0)) : 0;
}

int SessionSettings::permissionIndex() const
{
    if (!m_model)
        return 0;
    // A chat without a stored mode counts as ask. The numbers must match those choosePermission()
    // takes: 0 ask, 1 auto, 2 full access.
    switch (m_model->info().permissions.value_or(Permissions::ask)) {
    case Permissions::ask:
        return 0;
    case Permissions::autoMode:
        return 1;
    case Permissions::full:
        return 2;
    }
    return 0;
}

// Built anew on each call. m_serverKeys stays empty until the read started by appear() ends, so
// the pickers can change shortly after the sheet opens.
QList<ChatCredentials::Picker> SessionSettings::pickers() const
{
    if (!m_model || !m_app)
        return {};
    return ChatCredentials::pickers(m_model->info(), agent(), m_app->keys(), m_serverKeys);
}

QString SessionSettings::planHint() const
{
    if (!m_app || !showsCredentials())
        return {};
    return ChatCredentials::planShareHint(connection().agents(), agent()).value_or(QString());
}

// Shown only while the agent has a plan that is not signed in and there are credentials to choose.
// A plan named "Team" gives "Use your Team…".
QString SessionSettings::planButton() const
{
    const auto a = agent();
    if (!a || !a->plan || a->plan->signedIn || !showsCredentials())
        return {};
    return QStringLiteral("Use your %1\u2026").arg(a->plan->name);
}

QString SessionSettings::credentialFooter() const
{
    return m_model ? ChatCredentials::credentialFooter(m_model->info()) : QString();
}

QString SessionSettings::costText() const
{
    return m_model && m_model->info().cost ? m_model->info().cost->text() : QString();
}

QString SessionSettings::usageText() const
{
    if (!m_usage || m_usage->entries.isEmpty())
        return {};
    // The leading :: is needed: inside the class, plain costText names the member, which takes no
    // argument.
    return ::costText(m_usage->totalCost()) + QStringLiteral(" \u00B7 ") + compactCount(m_usage->tokensIn())
        + QStringLiteral(" tokens in, ") + compactCount(m_usage->tokensOut()) + QStringLiteral(" out");
}

QString SessionSettings::createdText() const
{
    if (!m_model)
        return {};
    const QLocale locale;
    // The stored time is turned into local time first, so both the date and the hour fit the
    // person's clock; near midnight the date can differ from the stored one.
    const QDateTime when = m_model->info().createdAt.toQDateTime().toLocalTime();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QLocale::ShortFormat);
}

// Empty when no schedule started the chat. When one did but the connection's list doesn't hold it,
// a general text stands in for its name.
QString SessionSettings::startedBy() const
{
    if (!m_model || !m_model->info().scheduleId || !m_app)
        return {};
    for (const ScheduleInfo &schedule : connection().schedules())
        if (schedule.id == *m_model->info().scheduleId)
            return schedule.name;
    return QStringLiteral("A schedule");
}

QString SessionSettings::problem() const
{
    return m_model ? m_model->problem().value_or(QString()) : QString();
}

// Replaces the text in the name field with the chat's title, then starts two independent reads, so
// a slow or failed read of the keys doesn't hold up the usage.
void SessionSettings::appear()
{
    if (!m_model || !m_app)
        return;
    setName(m_model->info().title.value_or(QString()));
    QPointer<SessionSettings> self(this);
    QPointer<ServerConnection> link(&connection());
    startTask("chat settings keys", [self, link](TaskHandle) -> QCoro::Task<void> {
        QList<CredentialList::ServerKey> keys;
        try {
            if (link)
                keys = (co_await listCredentials(*link)).keys;
        } catch (...) {
            qCInfo(lcChat, "reading the server's keys for the chat settings failed: %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
        if (!self)
            co_return;
        // Runs after a failed read as well: the list is then empty, and the pickers are built
        // without server keys.
        self->m_serverKeys = keys;
        Q_EMIT self->changed();
    });
    // A draft gets no usage read, so its usageText() stays empty.
    if (m_model->isDraft())
        return;
    const QString chatID = m_model->info().id;
    startTask("chat settings usage", [self, link, chatID](TaskHandle) -> QCoro::Task<void> {
        // Tested before the first use too, since the sheet, the connection or the app may be gone
        // by the time the task gets to run.
        if (!self || !link || !self->m_app)
            co_return;
        auto report = co_await self->m_app->usage().chatUsage(chatID, *link);
        if (!self)
            co_return;
        self->m_usage = std::move(report);
        Q_EMIT self->changed();
    });
}

// Runs on Return and again when the sheet goes. Once the rename shows in the title, the second
// call finds nothing to change and stops. "  Fix build " is compared and sent as "Fix build"; a
// blank name is dropped and the chat keeps its title.
void SessionSettings::commitName()
{
    if (!m_model || m_model->isDraft())
        return;
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty() || trimmed == m_model->info().title.value_or(QString()))
        return;
    // The task holds the chat, not the sheet, so a rename begun as the sheet closes can still be
    // sent.
    QPointer<SessionModel> chat(m_model);
    run(
        "chat rename",
        [chat, trimmed]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->rename(trimmed);
        },
        false);
}

// A draft changes agent at once. A started chat only gets a pending switch here, which opens the
// prompt; nothing is sent until chooseSwitchButton(). An unknown, uninstalled or already current
// agent is ignored.
void SessionSettings::chooseAgent(const QString &agentID)
{
    if (!m_model || !m_app || busy() || m_working)
        return;
    std::optional<AgentInfo> chosen;
    for (const AgentInfo &listed : installedAgents())
        if (listed.id == agentID)
            chosen = listed;
    if (!chosen || chosen->id == m_model->info().agent)
        return;
    if (m_model->isDraft()) {
        QPointer<SessionModel> chat(m_model);
        const AgentInfo agent = *chosen;
        run(
            "draft agent",
            [chat, agent]() -> QCoro::Task<void> {
                const QMap<QString, QString> noOptions;
                if (chat)
                    co_await chat->chooseDraftAgent(agent, noOptions);
            },
            false);
        return;
    }
    m_pendingSwitch = AgentSwitch{SessionSelection{serverID, m_model->info().id}, *chosen, {}, std::nullopt, std::nullopt};
    // A first choice from what the app knows now lets the prompt show without waiting for the
    // server.
    m_switchChoice = m_pendingSwitch->keyChoice(*m_app);
    Q_EMIT changed();
    // The server's keys read afresh may change the choice.
    QPointer<SessionSettings> self(this);
    // While the keys are read, the person may dismiss the prompt or pick another agent. The id
    // lets the task tell that its switch is no longer the pending one, and leave the newer choice
    // alone.
    const QString switchID = m_pendingSwitch->id();
    startTask("agent switch keys", [self, switchID](TaskHandle) -> QCoro::Task<void> {
        if (!self || !self->m_app)
            co_return;
        try {
            // The returned list isn't used here; keyChoice() below works the choice out again from
            // the app. It does so after a failed read as well.
            co_await listCredentials(self->connection());
        } catch (...) {
            qCInfo(lcChat, "reading the server's keys for an agent switch failed: %s",
                   qUtf8Printable(describeConnectionError(std::current_exception())));
        }
        if (!self || !self->m_pendingSwitch || self->m_pendingSwitch->id() != switchID)
            co_return;
        self->m_switchChoice = self->m_pendingSwitch->keyChoice(*self->m_app);
        Q_EMIT self->changed();
    });
}

// Gives the buttons in the order of prompt.buttons, since the view answers with an index into this
// list.
QVariantMap SessionSettings::switchPromptMap() const
{
    if (!m_app)
        return {};
    const AgentSwitchPrompt prompt = AgentSwitchPrompt::make(m_pendingSwitch, m_switchChoice, m_app->keys());
    QVariantList buttons;
    for (const auto &b : prompt.buttons)
        buttons << QVariantMap{{QStringLiteral("title"), b.title},
                               {QStringLiteral("cancel"), b.does == AgentSwitchPrompt::Button::Does::cancel}};
    return {{QStringLiteral("title"), prompt.title},
            {QStringLiteral("message"), prompt.message},
            {QStringLiteral("buttons"), buttons}};
}

void SessionSettings::chooseSwitchButton(int index)
{
    if (!m_pendingSwitch || !m_app)
        return;
    // Made from the same pending switch and choice as switchPromptMap(), so the index means the
    // button shown. It has to be built before both are reset below.
    const AgentSwitchPrompt prompt = AgentSwitchPrompt::make(m_pendingSwitch, m_switchChoice, m_app->keys());
    AgentSwitch change = *m_pendingSwitch;
    // Cleared before the button is looked at, so the prompt closes on each path: a cancel, a
    // switch, or an index outside the list such as -1, which changes nothing.
    m_pendingSwitch.reset();
    m_switchChoice.reset();
    Q_EMIT changed();
    if (index < 0 || index >= prompt.buttons.size())
        return;
    const auto &button = prompt.buttons.at(index);
    if (button.does == AgentSwitchPrompt::Button::Does::cancel)
        return;
    if (button.does == AgentSwitchPrompt::Button::Does::chooseWay)
        change.way = button.way;
    QPointer<AppModel> app(m_app);
    QPointer<SessionModel> chat(m_model);
    run(
        "agent switch",
        [app, chat, change]() -> QCoro::Task<void> {
            if (!app)
                co_return;
            std::exception_ptr failure;
            // Caught here because run() would only log it; the chat's problem text is where the
            // person sees why the switch failed.
            try {
                co_await change.perform(*app);
            } catch (const AgentNeedsConnecting &) {
                // The chat shows the agent's sign-in or key prompt and switches once it is connected.
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure && chat)
                chat->setProblem(describeConnectionError(failure));
        },
        true);
}

// Marks the sheet as working, which turns the folder button off and makes agent and credential
// choices wait until the move ends.
void SessionSettings::chooseFolder(const QString &path)
{
    QPointer<SessionModel> chat(m_model);
    run(
        "chat folder",
        [chat, path]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setCwd(path);
        },
        true);
}

FolderPicker *SessionSettings::makeFolderPicker()
{
    if (!m_app || !m_model)
        return nullptr;
    // deleteLater() leaves the old picker alive until control is back in the event loop, so it may
    // still be handling the click that led here.
    if (m_picker)
        m_picker->deleteLater();
    // The sheet as parent owns the picker and keeps the QML engine from taking ownership of it as
    // the result of an invokable.
    m_picker = new FolderPicker(FolderPicker::listerFor(connection()), QStringLiteral("Move Chat"), false, folder(), this);
    connect(m_picker, &FolderPicker::chosen, this, &SessionSettings::chooseFolder);
    return m_picker;
}

// Does nothing for an id that isn't in the chat's config. The option is copied for the task,
// because the model's list may be replaced before the task runs.
void SessionSettings::setOptionValue(const QString &optionID, const QString &value)
{
    if (!m_model)
        return;
    for (const ConfigOption &option : m_model->info().config) {
        if (option.id != optionID)
            continue;
        QPointer<SessionModel> chat(m_model);
        const ConfigOption chosen = option;
        run(
            "chat option",
            [chat, chosen, value]() -> QCoro::Task<void> {
                if (chat)
                    co_await chat->setConfig(chosen, value);
            },
            false);
        return;
    }
}

// Toggles travel as the option values "on" and "off".
void SessionSettings::setToggle(const QString &optionID, bool on)
{
    setOptionValue(optionID, on ? QStringLiteral("on") : QStringLiteral("off"));
}

void SessionSettings::choosePermission(int index)
{
    if (!m_model)
        return;
    // Full access sends nothing yet; it only raises the flag the confirmation is shown by. An
    // index other than 1 or 2 means ask.
    if (index == 2) {
        m_confirmingFullAccess = true;
        Q_EMIT changed();
        return;
    }
    const Permissions mode = index == 1 ? Permissions::autoMode : Permissions::ask;
    QPointer<SessionModel> chat(m_model);
    run(
        "chat permissions",
        [chat, mode]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setPermissions(mode);
        },
        false);
}

void SessionSettings::confirmFullAccess()
{
    m_confirmingFullAccess = false;
    Q_EMIT changed();
    QPointer<SessionModel> chat(m_model);
    run(
        "chat permissions",
        [chat]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setPermissions(Permissions::full);
        },
        false);
}

// The mode was not touched, so the changed signal makes the view read permissionIndex() again and
// go back to the mode in force.
void SessionSettings::cancelFullAccess()
{
    m_confirmingFullAccess = false;
    Q_EMIT changed();
}

void SessionSettings::setCompactOn(bool on)
{
    // Turning compaction on starts at 60 percent; turning it off sends no value, which compactOn()
    // reads as off.
    const std::optional<qint64> percent = on ? std::optional<qint64>(60) : std::nullopt;
    QPointer<SessionModel> chat(m_model);
    run(
        "chat compaction",
        [chat, percent]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setCompactAt(percent);
        },
        false);
}

void SessionSettings::chooseThreshold(int percent)
{
    QPointer<SessionModel> chat(m_model);
    run(
        "chat compaction",
        [chat, percent]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setCompactAt(qint64(percent));
        },
        false);
}

// The index counts in the entries credentialPickerList() gave out. The pickers are built again
// here, so an index past the end of a list that has shrunk is ignored.
void SessionSettings::chooseCredential(const QString &name, int entryIndex)
{
    if (!m_model || !m_app || busy() || m_working)
        return;
    for (const auto &picker : pickers()) {
        if (picker.name != name || entryIndex < 0 || entryIndex >= picker.entries.size())
            continue;
        // An entry may carry no value; that is passed on as it is, so the empty choice differs
        // from an empty string.
        const std::optional<QString> value = picker.entries.at(entryIndex).value;
        QPointer<SessionModel> chat(m_model);
        QPointer<AppModel> app(m_app);
        const QUuid server = serverID;
        run(
            "chat credential",
            [chat, app, server, value, name]() -> QCoro::Task<void> {
                if (chat && app)
                    co_await ChatCredentials::applyCredentialChoice(*chat, app->connection(server), app->keys(), value, name);
            },
            true);
        return;
    }
}

// Builds the whole key map and sends it in one go. With keys A=x and C=z, a plan "p" that replaces
// A and B gives A="plan:p" and C=z: A and B are removed, then the first replaced name takes the
// plan.
void SessionSettings::planSignedIn()
{
    const auto a = agent();
    if (!m_model || !a || !a->plan)
        return;
    // The chat's keys that apply to the agent, without what the plan stands in for, plus the plan.
    StringMap keys = m_model->info().keys.value_or(StringMap{});
    if (a->keys)
        keys = keysForAgent(keys, *a);
    for (const QString &replaced : a->plan->replaces)
        keys.remove(replaced);
    // A plan that lists nothing to replace is stored under ANTHROPIC_API_KEY; the test also keeps
    // first() from being called on an empty list.
    keys.insert(a->plan->replaces.isEmpty() ? QStringLiteral("ANTHROPIC_API_KEY") : a->plan->replaces.first(),
                QStringLiteral("plan:") + a->plan->id);
    QPointer<SessionModel> chat(m_model);
    run(
        "chat plan keys",
        [chat, keys]() -> QCoro::Task<void> {
            if (chat)
                co_await chat->setKeys(keys);
        },
        false);
}

// Lists installed agents, so none is marked current when the chat's own agent isn't installed.
QVariantList SessionSettings::agentsList() const
{
    QVariantList list;
    const QString current = m_model ? m_model->info().agent : QString();
    for (const AgentInfo &a : installedAgents())
        list << QVariantMap{
            {QStringLiteral("id"), a.id}, {QStringLiteral("name"), a.name}, {QStringLiteral("current"), a.id == current}};
    return list;
}

// Empty while compaction is off, so there is no threshold to pick until it is turned on.
QVariantList SessionSettings::thresholdList() const
{
    QVariantList list;
    if (compactOn())
        for (qint64 p : AgentSettings::thresholds(compactAtValue()))
            list << int(p);
    return list;
}

QVariantList SessionSettings::optionList() const
{
    QVariantList list;
    if (!m_model)
        return list;
    for (const auto &row : AgentSettings::optionRows(m_model->info().config)) {
        QVariantList choices;
        // Index of the first choice equal to the selection, or -1 when none matches. With choices
        // low, mid, high and the selection "mid" it becomes 1, because size() is read before the
        // choice is added.
        int selected = -1;
        for (const auto &c : row.choices) {
            if (c.value == row.selection && selected < 0)
                selected = int(choices.size());
            choices << QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("name"), c.name}};
        }
        list << QVariantMap{{QStringLiteral("id"), row.id},         {QStringLiteral("name"), row.name},
                            {QStringLiteral("toggle"), row.toggle}, {QStringLiteral("on"), row.on},
                            {QStringLiteral("selected"), selected}, {QStringLiteral("choices"), choices}};
    }
    return list;
}

QVariantList SessionSettings::credentialPickerList() const
{
    QVariantList list;
    for (const auto &picker : pickers()) {
        QVariantList entries;
        int selected = -1;
        for (const auto &e : picker.entries) {
            // Compares the stored values, not the texts shown. The position found is in the same
            // numbering chooseCredential() expects back.
            if (e.value == picker.selected && selected < 0)
                selected = int(entries.size());
            entries << e.text;
        }
        list << QVariantMap{{QStringLiteral("name"), picker.name},
                            {QStringLiteral("label"), picker.label},
                            {QStringLiteral("entries"), entries},
                            {QStringLiteral("selected"), selected}};
    }
    return list;
}
