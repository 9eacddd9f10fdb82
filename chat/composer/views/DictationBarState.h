#pragma once

// What the dictation bar shows for its dictation: whether the waveform moves, the transcribing
// label and spinner, and the elapsed time, which ticks once a second from the recording's start
// on the app clock.

#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Dictation;
Q_MOC_INCLUDE("chat/composer/Dictation.h")

class DictationBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Dictation *dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    // The waveform scrolls: recording, and the limit not reached.
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    // Transcribing: the waveform gives way to the label, the Done button to a spinner.
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY changed)
    // The elapsed time shows: not transcribing, and the recording has a start.
    Q_PROPERTY(bool showsElapsed READ showsElapsed NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    // The recording reached its limit: the elapsed time is drawn as a warning.
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY changed)
    Q_PROPERTY(QString transcribingText READ transcribingText CONSTANT)
    Q_PROPERTY(QString discardTitle READ discardTitle CONSTANT)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)

public:
    // The elapsed time counts to this many seconds and stays there.
    static constexpr double elapsedLimit = 600;

    explicit DictationBarState(QObject *parent = nullptr);
    ~DictationBarState() override;

    Dictation *dictation() const { return m_dictation; }
    void setDictation(Dictation *dictation);
    bool moving() const;
    bool transcribing() const;
    bool showsElapsed() const;
    QString elapsedText() const { return m_elapsedText; }
    bool atLimit() const;
    QString transcribingText() const;
    QString discardTitle() const;
    QString doneTitle() const;

    // The elapsed time as minutes and seconds (0:07, 1:30, 10:00): whole seconds, at most 600.
    static QString elapsedText(double seconds);

Q_SIGNALS:
    void dictationChanged();
    void changed();
    void elapsedTextChanged();

private:
    void refresh();
    // Shows the time at `second` whole seconds after the start and waits for the next one.
    void tick(double second);
    void setElapsedText(const QString &text);

    QPointer<Dictation> m_dictation;
    QString m_elapsedText;
    ClockTimer m_tick;
    // When the ticks were last timed: the monotonic time, and the seconds since the start then.
    Duration m_anchorUptime{};
    double m_anchorElapsed = 0;
};
