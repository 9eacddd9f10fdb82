#pragma once

// ComposerRepeatOptions: the repeat toggle of one composer: whether a send sets up a repeat, the
// choice kept in the user defaults and what its options offer, the notice of what will repeat,
// and setting the repeat up once the message was taken.

#include "chat/schedules/RepeatChoice.h"
#include "chat/session/ComposerAttachments.h"
#include "connection/wire/ScheduleInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class ComposerBar;
class Defaults;

class ComposerRepeatOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool repeatLit READ repeatLit WRITE setRepeatLit NOTIFY repeatLitChanged)
    Q_PROPERTY(
        bool showingRepeatOptions READ showingRepeatOptions WRITE setShowingRepeatOptions NOTIFY showingRepeatOptionsChanged)
    Q_PROPERTY(bool repeatAvailable READ repeatAvailable NOTIFY shownChanged)
    Q_PROPERTY(QString repeatKind READ repeatKind WRITE setRepeatKind NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatTime READ repeatTime WRITE setRepeatTime NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatWeekday READ repeatWeekday WRITE setRepeatWeekday NOTIFY repeatChoiceChanged)
    Q_PROPERTY(bool allowsWeekdays READ allowsWeekdays NOTIFY shownChanged)
    Q_PROPERTY(QVariantList repeatKinds READ repeatKinds NOTIFY shownChanged)
    Q_PROPERTY(QVariantList repeatWeekdays READ repeatWeekdays CONSTANT)
    Q_PROPERTY(QString repeatSummary READ repeatSummary NOTIFY repeatChoiceChanged)
    Q_PROPERTY(QString repeatOptionsNote READ repeatOptionsNote NOTIFY repeatChoiceChanged)
    // What a send with the toggle lit will repeat, said before sending; empty when all of it repeats.
    Q_PROPERTY(QString repeatNotice READ repeatNotice NOTIFY shownChanged)

public:
    // The repeat a send sets up after the model took its message.
    struct Request {
        std::optional<ScheduleEvery> every;
        QString prompt;
        bool goal = false;
    };

    ComposerRepeatOptions(ComposerBar &bar, Defaults *defaults);

    bool repeatLit() const { return m_repeatLit; }
    void setRepeatLit(bool value);
    bool showingRepeatOptions() const { return m_showingRepeatOptions; }
    void setShowingRepeatOptions(bool value);
    // The "Repeat" button of a message that goes once: opens the options, arming nothing yet.
    Q_INVOKABLE void openRepeat();
    // The options' "Turn On": the message repeats as they say; the options close.
    Q_INVOKABLE void armRepeat();

    // The chat's daemon repeats messages, and the chat has no repeat yet.
    bool repeatAvailable() const;
    Request repeatRequest(const QString &trimmedText, const QList<PastedText> &pastes) const;
    QString repeatKind() const;
    QString repeatTime() const;
    QString repeatWeekday() const;
    void setRepeatKind(const QString &raw);
    void setRepeatTime(const QString &time);
    void setRepeatWeekday(const QString &weekday);
    bool allowsWeekdays() const;
    // {value, text} per kind the options offer, weekdays only when the daemon takes them.
    QVariantList repeatKinds() const;
    // {value, text} per weekday, Monday first.
    static QVariantList repeatWeekdays();
    // The phrase of the stored choice: "daily at 09:00" and the like.
    QString repeatSummary() const;
    // The options' note: the message goes now, then repeats when, on which clock.
    QString repeatOptionsNote() const;
    QString repeatNotice() const;
    static QString repeatNotice(bool willRepeat, bool hasPrompt, bool hasAttachments);

    // Sets up the repeat of a message the model took; a failure is the chat's problem to show.
    QCoro::Task<void> setUpRepeat(Request request);

Q_SIGNALS:
    void repeatLitChanged();
    void showingRepeatOptionsChanged();
    void repeatChoiceChanged();
    // What the options show may have changed (the bar says when).
    void shownChanged();

private:
    RepeatChoice repeatChoice() const;
    void saveRepeatChoice(const RepeatChoice &choice);

    ComposerBar &m_bar;
    Defaults *m_defaults = nullptr;
    bool m_repeatLit = false;
    bool m_showingRepeatOptions = false;
};
