/*
 * Holds a draft of one repeat's message and timing next to the schedule it was made from, and
 * sends the difference or a pause, resume or stop to the daemon. Setters change the draft and emit
 * changed only when a value really differs. The three actions go through run(), which marks the
 * editor as working, awaits the request, and then either emits dismissed or keeps the editor open
 * with the problem in words. The schedule copy is not updated after construction.
 */
#include "chat/schedules/RepeatEditor.h"

#include "chat/schedules/ScheduleActions.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QLocale>
#include <QTimeZone>

// The prompt and the choice are read from m_schedule, not from the parameter, which has been moved
// from by then. This relies on m_schedule being declared before them in the class.
RepeatEditor::RepeatEditor(ScheduleInfo schedule, ServerConnection *connection, QObject *parent)
    : QObject(parent),
      m_schedule(std::move(schedule)),
      m_connection(connection),
      m_prompt(m_schedule.prompt),
      m_choice(RepeatChoice::from(m_schedule.every))
{
    // The weekdays row follows the daemon's greeting.
    if (connection)
        connect(connection, &ServerConnection::helloChanged, this, &RepeatEditor::changed);
}

void RepeatEditor::setPrompt(const QString &value)
{
    if (m_prompt == value)
        return;
    m_prompt = value;
    Q_EMIT changed();
}

void RepeatEditor::setChoice(const RepeatChoice &choice)
{
    if (m_choice == choice)
        return;
    m_choice = choice;
    Q_EMIT changed();
}

QString RepeatEditor::repeatKind() const
{
    return RepeatChoice::rawValue(shownChoice().kind);
}

QString RepeatEditor::repeatTime() const
{
    return shownChoice().time;
}

QString RepeatEditor::repeatWeekday() const
{
    return shownChoice().weekday;
}

void RepeatEditor::setRepeatKind(const QString &raw)
{
    const auto kind = RepeatChoice::kindFrom(raw);
    // An unknown kind is ignored without a signal, and the draft stays as it was. The time and
    // weekday setters treat bad input the same way.
    if (!kind)
        return;
    // Where the schedule has no matching choice, this starts from the default one; once it is set,
    // timing() sends the choice in place of the schedule's own timing.
    auto choice = shownChoice();
    choice.kind = *kind;
    setChoice(choice);
}

void RepeatEditor::setRepeatTime(const QString &typed)
{
    const auto time = RepeatChoice::normalizedTime(typed);
    if (!time)
        return;
    auto choice = shownChoice();
    choice.time = *time;
    setChoice(choice);
}

void RepeatEditor::setRepeatWeekday(const QString &weekday)
{
    if (!RepeatChoice::weekdays().contains(weekday))
        return;
    auto choice = shownChoice();
    choice.weekday = weekday;
    setChoice(choice);
}

QVariantList RepeatEditor::repeatKinds() const
{
    QVariantList rows;
    // The current kind is passed along so a repeat already on weekdays keeps its row with an older
    // daemon.
    for (const auto kind : RepeatChoice::offeredKinds(repeatAllowsWeekdays(m_connection), shownChoice().kind))
        rows.append(QVariantMap{{"value", RepeatChoice::rawValue(kind)}, {"text", RepeatChoice::label(kind)}});
    return rows;
}

QVariantList RepeatEditor::repeatWeekdays()
{
    QVariantList rows;
    for (const auto &day : RepeatChoice::weekdays())
        rows.append(QVariantMap{{"value", day}, {"text", RepeatChoice::capitalized(day)}});
    return rows;
}

QString RepeatEditor::repeatOptionsNote() const
{
    // Saving changes the schedule without sending the message at once, hence the false.
    return RepeatChoice::note(shownChoice().every(), false, QTimeZone::systemTimeZone());
}

QString RepeatEditor::pauseTitle() const
{
    return m_schedule.enabled ? tr("Pause") : tr("Resume");
}

QString RepeatEditor::pauseSymbol() const
{
    return m_schedule.enabled ? QStringLiteral("pause") : QStringLiteral("play");
}

QString RepeatEditor::footer() const
{
    // A paused repeat shows no next run, even if the daemon named one.
    if (!m_schedule.enabled || !m_schedule.nextRunAt)
        return {};
    const QDateTime next = m_schedule.nextRunAt->toQDateTime().toLocalTime();
    const QLocale locale;
    return tr("Next: %1. A run that comes due while the chat is working is skipped.")
        .arg(locale.toString(next.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
             + RepeatChoice::clockText(next.time()));
}

QString RepeatEditor::trimmedPrompt() const
{
    return m_prompt.trimmed();
}

ScheduleEvery RepeatEditor::timing() const
{
    return m_choice ? m_choice->every() : m_schedule.every;
}

bool RepeatEditor::canSave() const
{
    if (trimmedPrompt().isEmpty())
        return false;
    // Compares values and keeps no changed flag, so going from daily at 09:00 to weekly and back
    // to daily turns Save off again.
    return !(m_prompt == m_schedule.prompt && timing() == m_schedule.every);
}

void RepeatEditor::setConfirmingStop(bool value)
{
    if (m_confirmingStop == value)
        return;
    m_confirmingStop = value;
    Q_EMIT changed();
}

void RepeatEditor::run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerConnection>)> work)
{
    // Set before the task starts, because the actions test it to refuse a second request while one
    // is running.
    m_working = true;
    Q_EMIT changed();
    // The editor can be closed and deleted while the request is under way, so the task holds
    // guarded pointers and does not keep either object alive.
    QPointer<RepeatEditor> self(this);
    QPointer<ServerConnection> connection = m_connection;
    startTask(what, [self, connection, work = std::move(work)](TaskHandle) -> QCoro::Task<void> {
        std::optional<QString> problem;
        try {
            co_await work(connection);
        } catch (const std::exception &error) {
            problem = describeConnectionError(error);
        }
        // With the editor gone there is nobody to tell. The request itself has already run to its
        // end.
        if (!self)
            co_return;
        if (problem) {
            self->m_problem = *problem;
        }
        self->m_working = false;
        Q_EMIT self->changed();
        // Emitted last, since the banner answers it by dropping the editor.
        if (!problem)
            Q_EMIT self->dismissed();
    });
}

void RepeatEditor::save()
{
    if (m_working || !canSave())
        return;
    // Schedule, message and timing are copied when Save is pressed, so typing during the request
    // does not alter what is sent.
    run("saving a chat's repeat",
        [schedule = m_schedule, prompt = trimmedPrompt(),
         every = timing()](QPointer<ServerConnection> connection) -> QCoro::Task<void> {
            // changeRepeat is called on the connection directly, so the null check is made here;
            // the other two actions leave it to ScheduleActions.
            if (!connection)
                throw CoreError::notConnected();
            co_await connection->changeRepeat(schedule, prompt, every);
        });
}

void RepeatEditor::togglePaused()
{
    if (m_working)
        return;
    run("pausing or resuming a chat's repeat",
        [id = m_schedule.id, enabled = !m_schedule.enabled](QPointer<ServerConnection> connection) -> QCoro::Task<void> {
            co_await ScheduleActions::setEnabled(connection, id, enabled);
        });
}

void RepeatEditor::stop()
{
    // The confirmation is taken back first, so it closes even when another action is still
    // running.
    setConfirmingStop(false);
    if (m_working)
        return;
    run("stopping a chat's repeat", [id = m_schedule.id](QPointer<ServerConnection> connection) -> QCoro::Task<void> {
        co_await ScheduleActions::remove(connection, id);
    });
}
