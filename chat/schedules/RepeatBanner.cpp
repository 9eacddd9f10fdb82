/*
 * Reads the chat's repeat afresh from the connection on every call and keeps no copy, so the
 * words, symbol and paused state match what the connection lists at that moment. The signals wired
 * up in the constructor tell bindings to read again. An opened editor works on its own copy of the
 * schedule and goes away through closeEditor, called from outside or by its dismissed signal.
 */
#include "chat/schedules/RepeatBanner.h"

#include "chat/schedules/RepeatChoice.h"
#include "chat/schedules/RepeatEditor.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"

RepeatBanner::RepeatBanner(ServerConnection *connection, SessionModel *chat, QObject *parent)
    : QObject(parent), m_connection(connection), m_chat(chat)
{
    if (connection)
        connect(connection, &ServerConnection::schedulesChanged, this, &RepeatBanner::changed);
    if (chat) {
        connect(chat, &SessionModel::isDraftChanged, this, &RepeatBanner::changed);
        connect(chat, &SessionModel::infoChanged, this, &RepeatBanner::changed);
    }
}

RepeatBanner::~RepeatBanner() = default;

std::optional<ScheduleInfo> RepeatBanner::schedule() const
{
    if (!m_connection || !m_chat || m_chat->isDraft() || m_chat->chatID().isEmpty())
        return std::nullopt;
    return m_connection->schedule(m_chat->chatID());
}

bool RepeatBanner::paused() const
{
    const auto s = schedule();
    return s && !s->enabled;
}

QString RepeatBanner::symbol() const
{
    return paused() ? QStringLiteral("pause.circle") : QStringLiteral("arrow.clockwise");
}

QString RepeatBanner::title(const ScheduleInfo &schedule)
{
    const QString phrase = RepeatChoice::phrase(schedule.every);
    return schedule.enabled ? tr("Repeats %1").arg(phrase) : tr("Paused: repeats %1").arg(phrase);
}

QString RepeatBanner::title() const
{
    const auto s = schedule();
    return s ? title(*s) : QString();
}

QString RepeatBanner::detail() const
{
    const auto s = schedule();
    return s ? QStringLiteral("· ") + s->prompt : QString();
}

void RepeatBanner::edit()
{
    const auto s = schedule();
    if (!s)
        return;
    // An editor that is already open goes first, so there is at most one at a time.
    closeEditor();
    m_editor = new RepeatEditor(*s, m_connection, this);
    connect(m_editor, &RepeatEditor::dismissed, this, &RepeatBanner::closeEditor);
    Q_EMIT editorChanged();
}

void RepeatBanner::closeEditor()
{
    if (!m_editor)
        return;
    // Deleted later because this slot can run inside the editor's own dismissed signal.
    m_editor->deleteLater();
    m_editor = nullptr;
    Q_EMIT editorChanged();
}
