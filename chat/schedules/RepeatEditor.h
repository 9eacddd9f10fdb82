#pragma once

// The editor of one chat repeat: its message and timing, saved together (which also moves the
// repeat to this computer's time zone); pause or resume; stop, after a confirmation. Every action
// closes the editor when it succeeds and shows the failure's words when it does not. Made from the
// schedule as it was; later changes of the list do not reach it. Main thread only.

#include "chat/schedules/RepeatChoice.h"
#include "connection/wire/ScheduleInfo.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>

class ServerConnection;

class RepeatEditor : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    // The timing can be changed here (the daemon's repeat is one a choice expresses).
    Q_PROPERTY(bool hasChoice READ hasChoice NOTIFY changed)
    // The schedule's own wording of its timing, for one a choice cannot express.
    Q_PROPERTY(QString summary READ summary CONSTANT)
    // The options, over the choice (the default one when there is none), named as the composer's.
    Q_PROPERTY(QString repeatKind READ repeatKind WRITE setRepeatKind NOTIFY changed)
    Q_PROPERTY(QString repeatTime READ repeatTime WRITE setRepeatTime NOTIFY changed)
    Q_PROPERTY(QString repeatWeekday READ repeatWeekday WRITE setRepeatWeekday NOTIFY changed)
    Q_PROPERTY(QVariantList repeatKinds READ repeatKinds NOTIFY changed)
    Q_PROPERTY(QVariantList repeatWeekdays READ repeatWeekdays CONSTANT)
    Q_PROPERTY(QString repeatOptionsNote READ repeatOptionsNote NOTIFY changed)
    Q_PROPERTY(bool scheduleEnabled READ scheduleEnabled CONSTANT)
    Q_PROPERTY(QString pauseTitle READ pauseTitle CONSTANT)
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol CONSTANT)
    // "Next: …" under the actions, while the repeat runs and the daemon named its next run.
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool confirmingStop READ confirmingStop WRITE setConfirmingStop NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    RepeatEditor(ScheduleInfo schedule, ServerConnection *connection, QObject *parent = nullptr);

    const ScheduleInfo &schedule() const { return m_schedule; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &value);
    bool hasChoice() const { return m_choice.has_value(); }
    const std::optional<RepeatChoice> &choice() const { return m_choice; }
    void setChoice(const RepeatChoice &choice);
    QString summary() const { return m_schedule.every.summary(); }
    QString repeatKind() const;
    QString repeatTime() const;
    QString repeatWeekday() const;
    void setRepeatKind(const QString &raw);
    void setRepeatTime(const QString &typed);
    void setRepeatWeekday(const QString &weekday);
    QVariantList repeatKinds() const;
    static QVariantList repeatWeekdays();
    QString repeatOptionsNote() const;
    bool scheduleEnabled() const { return m_schedule.enabled; }
    QString pauseTitle() const;
    QString pauseSymbol() const;
    QString footer() const;
    // The message trimmed of white space at both ends.
    QString trimmedPrompt() const;
    // The timing Save sends: the choice's, or the schedule's own when there is none.
    ScheduleEvery timing() const;
    bool canSave() const;
    bool working() const { return m_working; }
    bool confirmingStop() const { return m_confirmingStop; }
    void setConfirmingStop(bool value);
    QString problem() const { return m_problem; }

    Q_INVOKABLE void save();
    Q_INVOKABLE void togglePaused();
    // The stop, once confirmed.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();
    // An action succeeded: whatever holds the editor closes it.
    void dismissed();

private:
    void run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerConnection>)> work);
    RepeatChoice shownChoice() const { return m_choice.value_or(RepeatChoice()); }

    ScheduleInfo m_schedule;
    QPointer<ServerConnection> m_connection;
    QString m_prompt;
    std::optional<RepeatChoice> m_choice;
    bool m_working = false;
    bool m_confirmingStop = false;
    QString m_problem;
};
