/*
 * Turns a listed schedule into editable fields and the fields back into one save request. The
 * constructor copies the schedule into the members, and from then on the setters compare, store
 * and emit a single shared `changed`, on which nearly all the bound properties are read again. The
 * agent's options live in a child section that is rebuilt whenever the agent changes and reports
 * its picks back into the editor's config. Agent and key answers are looked up in the connection's
 * current list at each call, so they follow the server. Saving takes a snapshot of the fields and
 * finishes in a task that may outlast the editor.
 */
#include "chat/schedules/ScheduleEditor.h"

#include "agents/AgentOptionsSection.h"
#include "chat/schedules/RepeatChoice.h"
#include "chat/schedules/ScheduleActions.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {
// The picker shows the kinds in this order. A kind left out here would be neither offered nor
// accepted by setRepeatKindText.
constexpr ScheduleEditor::Repeat allRepeats[] = {ScheduleEditor::Repeat::minutes, ScheduleEditor::Repeat::hourly,
                                                 ScheduleEditor::Repeat::daily,   ScheduleEditor::Repeat::weekdays,
                                                 ScheduleEditor::Repeat::weekly,  ScheduleEditor::Repeat::monthly};

// These words are the picker rows' values and are also what setRepeatKindText matches against, so
// both directions share this one spelling.
QString rawValue(ScheduleEditor::Repeat kind)
{
    switch (kind) {
    case ScheduleEditor::Repeat::minutes:
        return QStringLiteral("minutes");
    case ScheduleEditor::Repeat::hourly:
        return QStringLiteral("hourly");
    case ScheduleEditor::Repeat::daily:
        return QStringLiteral("daily");
    case ScheduleEditor::Repeat::weekdays:
        return QStringLiteral("weekdays");
    case ScheduleEditor::Repeat::weekly:
        return QStringLiteral("weekly");
    case ScheduleEditor::Repeat::monthly:
        return QStringLiteral("monthly");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("daily");
}

QVariantMap row(const QVariant &value, const QString &text)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

// Stands in when the chosen agent is not listed, has no plan, or its plan names no variable to
// replace.
const QString defaultKeyVariable = QStringLiteral("OPENAI_API_KEY");
} // namespace

ScheduleEditor::ScheduleEditor(ScheduleInfo existing, QString serverName, ServerConnection *connection, QObject *parent)
    : QObject(parent),
      m_existing(std::move(existing)),
      m_serverName(std::move(serverName)),
      m_connection(connection),
      m_timeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()))
{
    // The lists the form shows come from the connection: its agents and greeting as they change.
    if (connection) {
        // Agents feed the agent rows and the key section, and the greeting decides whether
        // weekdays is offered. Both are computed on reading, so announcing `changed` is enough.
        connect(connection, &ServerConnection::agentsChanged, this, &ScheduleEditor::changed);
        connect(connection, &ServerConnection::helloChanged, this, &ScheduleEditor::changed);
    }
    load();
}

ScheduleEditor::~ScheduleEditor() = default;

// All plain setters go through here. Storing an equal value emits nothing, which keeps a two-way
// binding from answering its own update without end.
template <typename T>
void ScheduleEditor::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

// Writes the members directly instead of through the setters, so filling the form does not emit
// `changed` for each field.
void ScheduleEditor::load()
{
    // A second fill would overwrite what the user has typed.
    if (m_loaded)
        return;
    m_loaded = true;
    const ScheduleInfo &s = m_existing;
    m_name = s.name;
    m_agent = s.agent;
    m_prompt = s.prompt;
    m_timeZone = s.timeZone;
    m_folder = s.cwd;
    m_enabled = s.enabled;
    // Values the daemon left out get the form's defaults: no key choices, no goal mode, a fresh
    // chat for each run, and automatic permissions.
    m_keys = s.keys.value_or(StringMap());
    m_asGoal = s.goal.value_or(false);
    m_freshSession = s.freshSession.value_or(true);
    m_permissions = s.permissions.value_or(Permissions::autoMode);
    // The options are edited as text, so a value without a text form is left out of m_config and
    // therefore out of the saved request too.
    if (s.config)
        for (auto it = s.config->begin(); it != s.config->end(); ++it)
            if (const auto text = AgentOptionsSection::valueText(it.value()))
                m_config.insert(it.key(), *text);
    // A stored time that cannot be read leaves the 09:00 default in place.
    const auto takeTime = [this](const QString &text) {
        if (const auto t = timeOfDay(text))
            m_time = *t;
    };
    // Only the stored kind's fields are filled. The others keep their defaults, so a weekly
    // schedule switched to minutes starts at 15.
    if (const auto *m = s.every.as<ScheduleEvery::Minutes>()) {
        m_repeatKind = Repeat::minutes;
        m_minutes = int(m->minutes);
    } else if (const auto *h = s.every.as<ScheduleEvery::Hourly>()) {
        m_repeatKind = Repeat::hourly;
        m_minuteOfHour = int(h->minute);
    } else if (const auto *d = s.every.as<ScheduleEvery::Daily>()) {
        m_repeatKind = Repeat::daily;
        takeTime(d->time);
    } else if (const auto *w = s.every.as<ScheduleEvery::Weekdays>()) {
        m_repeatKind = Repeat::weekdays;
        takeTime(w->time);
    } else if (const auto *w = s.every.as<ScheduleEvery::Weekly>()) {
        m_repeatKind = Repeat::weekly;
        m_weekday = w->weekday;
        takeTime(w->time);
    } else if (const auto *m = s.every.as<ScheduleEvery::Monthly>()) {
        m_repeatKind = Repeat::monthly;
        m_dayOfMonth = int(m->day);
        takeTime(m->time);
    }
    // Comes last because the options section is built from m_agent and m_config, which must be
    // filled by now.
    makeOptions();
}

// Replaces the options section with one for the current m_agent; callers set the agent first. The
// section is a child of the editor and goes away with it.
void ScheduleEditor::makeOptions()
{
    delete m_options;
    // The loader holds a guarded pointer of its own, since the connection may be gone by the time
    // the section asks for options.
    QPointer<ServerConnection> connection = m_connection;
    m_options = new AgentOptionsSection(
        m_agent, m_config,
        [connection](QString agent) -> QCoro::Task<QList<ConfigOption>> {
            // Thrown inside the coroutine, so the error reaches whoever awaits the task, like a
            // failed request would.
            if (!connection)
                throw CoreError::notConnected();
            co_return co_await connection->agentOptions(agent);
        },
        this);
    // The section seeds the agent's current model and effort where the editor has none, and picks.
    connect(m_options, &AgentOptionsSection::configChanged, this, [this](const QMap<QString, QString> &config) {
        for (auto it = config.begin(); it != config.end(); ++it)
            m_config.insert(it.key(), it.value());
        Q_EMIT changed();
    });
    // Loading starts after the connect, so that values seeded during the load also reach m_config.
    m_options->load();
    // Emitted once m_options points to the new section; views still hold the deleted one until
    // they read the property again.
    Q_EMIT optionsChanged();
}

void ScheduleEditor::setName(const QString &v)
{
    assign(m_name, v);
}
void ScheduleEditor::setFolder(const QString &v)
{
    assign(m_folder, v);
}
void ScheduleEditor::setPrompt(const QString &v)
{
    assign(m_prompt, v);
}
void ScheduleEditor::setAsGoal(bool v)
{
    assign(m_asGoal, v);
}
// The fields of the other kinds are left alone, so switching from weekly to daily and back finds
// the same weekday.
void ScheduleEditor::setRepeatKind(Repeat v)
{
    assign(m_repeatKind, v);
}
void ScheduleEditor::setMinutes(int v)
{
    assign(m_minutes, v);
}
void ScheduleEditor::setMinuteOfHour(int v)
{
    assign(m_minuteOfHour, v);
}
void ScheduleEditor::setWeekday(const QString &v)
{
    assign(m_weekday, v);
}
void ScheduleEditor::setDayOfMonth(int v)
{
    assign(m_dayOfMonth, v);
}
void ScheduleEditor::setPermissions(Permissions v)
{
    assign(m_permissions, v);
}
void ScheduleEditor::setFreshSession(bool v)
{
    assign(m_freshSession, v);
}
void ScheduleEditor::setScheduleEnabled(bool v)
{
    assign(m_enabled, v);
}

// Picking the current agent again does nothing, which keeps key choices made in this form from
// being replaced.
void ScheduleEditor::pickAgent(const QString &agent)
{
    if (agent == m_agent)
        return;
    // Must be set before chosenAgent and makeOptions, as both work from m_agent.
    m_agent = agent;
    if (!agent.isEmpty()) {
        // The new agent starts from the connection's key choices for it, or from none when it is
        // not listed. An empty agent skips this and leaves the keys as they are.
        const auto listed = chosenAgent();
        m_keys = listed && m_connection ? m_connection->keys(*listed) : StringMap();
    }
    makeOptions();
    Q_EMIT changed();
}

QString ScheduleEditor::repeatKindText() const
{
    return rawValue(m_repeatKind);
}

// An unknown word matches no kind, so the choice stays as it was and nothing is emitted.
void ScheduleEditor::setRepeatKindText(const QString &raw)
{
    for (const auto kind : allRepeats)
        if (rawValue(kind) == raw)
            setRepeatKind(kind);
}

// The translated wording for display; rawValue gives the fixed word that identifies the kind.
QString ScheduleEditor::label(Repeat kind)
{
    switch (kind) {
    case Repeat::minutes:
        return tr("Every few minutes");
    case Repeat::hourly:
        return tr("Hourly");
    case Repeat::daily:
        return tr("Daily");
    case Repeat::weekdays:
        return tr("Weekdays");
    case Repeat::weekly:
        return tr("Weekly");
    case Repeat::monthly:
        return tr("Monthly");
    }
    return {};
}

// Also the form in which scheduleEvery stores the time, so the field shows what will be saved.
QString ScheduleEditor::timeText() const
{
    return RepeatChoice::timeText(m_time.hour(), m_time.minute());
}

void ScheduleEditor::setTimeText(const QString &typed)
{
    if (const auto t = timeOfDay(typed))
        assign(m_time, *t);
}

QString ScheduleEditor::permissionsText() const
{
    switch (m_permissions) {
    case Permissions::ask:
        return QStringLiteral("ask");
    case Permissions::autoMode:
        return QStringLiteral("auto");
    case Permissions::full:
        return QStringLiteral("full");
    }
    return QStringLiteral("auto");
}

// The words mirror permissionsText, with "auto" standing for autoMode. Any other text is ignored.
void ScheduleEditor::setPermissionsText(const QString &raw)
{
    if (raw == QStringLiteral("ask"))
        setPermissions(Permissions::ask);
    else if (raw == QStringLiteral("auto"))
        setPermissions(Permissions::autoMode);
    else if (raw == QStringLiteral("full"))
        setPermissions(Permissions::full);
}

// Name, agent, folder and prompt must each hold more than white space. Trimming is for the check
// alone: a name of "  " blocks saving, while " Report" passes and is sent with its space.
bool ScheduleEditor::canSave() const
{
    for (const QString *field : {&m_name, &m_agent, &m_folder, &m_prompt})
        if (field->trimmed().isEmpty())
            return false;
    return true;
}

QList<ScheduleEditor::Repeat> ScheduleEditor::offeredRepeats() const
{
    QList<Repeat> out;
    // A schedule already set to weekdays keeps that row even when the daemon's greeting does not
    // allow it; otherwise the picker would have no row for its current value. Once another kind is
    // chosen there, the row disappears.
    const bool weekdays = repeatAllowsWeekdays(m_connection) || m_repeatKind == Repeat::weekdays;
    for (const auto kind : allRepeats)
        if (kind != Repeat::weekdays || weekdays)
            out << kind;
    return out;
}

// Empty once the connection is gone; m_agent keeps its value regardless.
QVariantList ScheduleEditor::agentRows() const
{
    QVariantList rows;
    if (m_connection)
        for (const AgentInfo &agent : m_connection->agents())
            rows.append(row(agent.id, agent.name));
    return rows;
}

QVariantList ScheduleEditor::repeatRows() const
{
    QVariantList rows;
    for (const auto kind : offeredRepeats())
        rows.append(row(rawValue(kind), label(kind)));
    return rows;
}

QVariantList ScheduleEditor::minuteChoices()
{
    QVariantList rows;
    for (int n : {5, 10, 15, 20, 30})
        rows.append(row(n, tr("%1 minutes").arg(n)));
    return rows;
}

// Twelve rows from 0 to 55. The value stays a number while the text is padded to two digits, so 5
// reads ":05".
QVariantList ScheduleEditor::minuteOfHourChoices()
{
    QVariantList rows;
    for (int n = 0; n < 60; n += 5)
        rows.append(row(n, QStringLiteral(":%1").arg(n, 2, 10, QLatin1Char('0'))));
    return rows;
}

QVariantList ScheduleEditor::weekdayRows()
{
    QVariantList rows;
    // The value is the day as RepeatChoice spells it, which is what gets saved; only the shown
    // text is capitalized.
    for (const auto &day : RepeatChoice::weekdays())
        rows.append(row(day, RepeatChoice::capitalized(day)));
    return rows;
}

QVariantList ScheduleEditor::dayRows()
{
    QVariantList rows;
    for (int d = 1; d <= 31; ++d)
        rows.append(row(d, QString::number(d)));
    return rows;
}

QVariantList ScheduleEditor::permissionRows()
{
    return {row(QStringLiteral("ask"), tr("Ask")), row(QStringLiteral("auto"), tr("Auto")),
            row(QStringLiteral("full"), tr("Full access"))};
}

QString ScheduleEditor::goalFooter() const
{
    return m_asGoal ? tr("Each run works as a goal: the agent keeps going until it's done or needs you.")
                    : tr("Each run sends this once and lets the agent reply.");
}

// The permissions sentence comes last, and the space it needs before it is the one that ends the
// translated text below.
QString ScheduleEditor::runFooter() const
{
    QString last;
    switch (m_permissions) {
    case Permissions::ask:
        last = tr("Asks before changing files or running commands.");
        break;
    case Permissions::autoMode:
        last = tr("The agent decides what's safe, and asks about the rest.");
        break;
    case Permissions::full:
        last = tr("Never asks.");
        break;
    }
    return tr("Runs on %1, even while your devices are off. A run that's still going when the next is due makes that one skip. ")
               .arg(m_serverName)
        + last;
}

// Splits at colons and takes the first number as the hour and the second as the minute. "9:05"
// gives 09:05, "9" gives 09:00, while "24:00" is out of range and "9pm" holds no whole number, so
// both give none.
std::optional<QTime> ScheduleEditor::timeOfDay(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    QList<int> numbers;
    for (const auto &piece : text.split(u':', Qt::SkipEmptyParts))
        if (whole.match(piece).hasMatch())
            numbers << piece.toInt();
    if (numbers.isEmpty())
        return std::nullopt;
    // A lone hour means the full hour. Numbers after the second are ignored, so "09:05:30" is read
    // as 09:05.
    const QTime time(numbers.at(0), numbers.size() > 1 ? numbers.at(1) : 0);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The reverse of the branches in load: only the chosen kind's fields go into the result, and edits
// made under another kind are dropped.
ScheduleEvery ScheduleEditor::scheduleEvery() const
{
    const QString time = timeText();
    switch (m_repeatKind) {
    case Repeat::minutes:
        return ScheduleEvery{ScheduleEvery::Minutes{m_minutes}};
    case Repeat::hourly:
        return ScheduleEvery{ScheduleEvery::Hourly{m_minuteOfHour}};
    case Repeat::daily:
        return ScheduleEvery{ScheduleEvery::Daily{time}};
    case Repeat::weekdays:
        return ScheduleEvery{ScheduleEvery::Weekdays{time}};
    case Repeat::weekly:
        return ScheduleEvery{ScheduleEvery::Weekly{m_weekday, time}};
    case Repeat::monthly:
        return ScheduleEvery{ScheduleEvery::Monthly{m_dayOfMonth, time}};
    }
    return ScheduleEvery{ScheduleEvery::Daily{time}};
}

// Carries every field, changed or not. The id and the time zone come from the schedule as listed,
// since the form has no setter for them.
ScheduleParams ScheduleEditor::params() const
{
    ScheduleParams p;
    p.scheduleId = m_existing.id;
    p.name = m_name;
    p.agent = m_agent;
    p.cwd = m_folder;
    p.prompt = m_prompt;
    p.every = scheduleEvery();
    p.timeZone = m_timeZone;
    p.permissions = m_permissions;
    p.config = m_config;
    p.goal = m_asGoal;
    p.freshSession = m_freshSession;
    p.enabled = m_enabled;
    p.keys = m_keys;
    return p;
}

// ---- The key section ----

std::optional<AgentInfo> ScheduleEditor::chosenAgent() const
{
    // Returns a copy from a fresh search each time, so the key section follows sign-ins and list
    // changes. None when the connection is gone or the agent is no longer listed.
    if (!m_connection)
        return std::nullopt;
    for (const AgentInfo &agent : m_connection->agents())
        if (agent.id == m_agent)
            return agent;
    return std::nullopt;
}

bool ScheduleEditor::hasKeySection() const
{
    const auto agent = chosenAgent();
    return agent && agent->plan;
}

bool ScheduleEditor::keyPicker() const
{
    const auto agent = chosenAgent();
    return agent && agent->plan && agent->plan->signedIn;
}

QString ScheduleEditor::keyVariable() const
{
    const auto agent = chosenAgent();
    if (agent && agent->plan && !agent->plan->replaces.isEmpty())
        return agent->plan->replaces.first();
    return defaultKeyVariable;
}

// No entry for a variable means that the server's default applies.
std::optional<QString> ScheduleEditor::keyChoice(const QString &variable) const
{
    const auto found = m_keys.constFind(variable);
    if (found == m_keys.constEnd())
        return std::nullopt;
    return *found;
}

void ScheduleEditor::setKeyChoice(const QString &variable, const std::optional<QString> &choice)
{
    // Edits a copy so that assign can compare it with the old map and emit only for a real change.
    StringMap keys = m_keys;
    if (choice)
        keys.insert(variable, *choice);
    else
        keys.remove(variable);
    assign(m_keys, keys);
}

QVariantList ScheduleEditor::keyChoices() const
{
    const auto agent = chosenAgent();
    if (!agent || !agent->plan)
        return {};
    // A plan choice is stored as "plan:" followed by the plan's id. planFooter and planSignedIn
    // build the same text, and the three must agree for the picked row and the footer to match.
    return {row(QString(), tr("The server's default")), row(QStringLiteral("plan:") + agent->plan->id, agent->plan->name)};
}

QString ScheduleEditor::keyChoiceText() const
{
    return keyChoice(keyVariable()).value_or(QString());
}

// Picking the default row removes the variable's entry instead of storing an empty choice.
void ScheduleEditor::setKeyChoiceText(const QString &value)
{
    setKeyChoice(keyVariable(), value.isEmpty() ? std::nullopt : std::optional<QString>(value));
}

QString ScheduleEditor::signInTitle() const
{
    const auto agent = chosenAgent();
    return agent && agent->plan ? tr("Use your %1…").arg(agent->plan->name) : QString();
}

QString ScheduleEditor::planFooter() const
{
    const auto agent = chosenAgent();
    // A missing choice compares unequal to the plan's text, so the footer shows only while this
    // very plan is picked.
    if (!agent || !agent->plan || keyChoice(keyVariable()) != QStringLiteral("plan:") + agent->plan->id)
        return {};
    return tr("Signed in on %1. Each run uses your %2 instead of an API key.").arg(m_serverName, agent->plan->name);
}

void ScheduleEditor::signIn()
{
    const auto agent = chosenAgent();
    if (!agent || !agent->plan)
        return;
    Q_EMIT signInRequested(agent->id, keyVariable(), agent->plan->id);
}

// The variable is passed back by the caller instead of being worked out again, because the chosen
// agent may have changed during the sign-in.
void ScheduleEditor::planSignedIn(const QString &variable, const QString &planID)
{
    setKeyChoice(variable, QStringLiteral("plan:") + planID);
}

// ---- Saving ----

void ScheduleEditor::save()
{
    // One save at a time: m_working stays set until the request has ended, so a second click
    // returns here.
    if (m_working || !canSave())
        return;
    m_working = true;
    Q_EMIT changed();
    // The task can outlast both the editor and the connection, so it holds guarded pointers and
    // copies of the request and server name. Edits made while it runs do not alter what is sent.
    QPointer<ScheduleEditor> self(this);
    QPointer<ServerConnection> connection = m_connection;
    const ScheduleParams request = params();
    const QString serverName = m_serverName;
    startTask("saving a schedule", [self, connection, request, serverName](TaskHandle) -> QCoro::Task<void> {
        // The failure is only recorded in the handler; the editor is touched after the check that
        // it still exists.
        std::optional<QString> problem;
        try {
            if (!connection)
                throw CoreError::notConnected();
            co_await connection->saveSchedule(request);
        } catch (const std::exception &error) {
            problem = describeConnectionError(error, serverName);
        }
        if (!self)
            co_return;
        if (problem) {
            // Clearing m_working lets the user try again with the fields untouched.
            self->m_problem = *problem;
            self->m_working = false;
            Q_EMIT self->changed();
            co_return;
        }
        // A receiver may delete the editor right here, hence the second check before its members
        // are used again.
        Q_EMIT self->dismissed();
        if (!self)
            co_return;
        self->m_working = false;
        Q_EMIT self->changed();
    });
}
