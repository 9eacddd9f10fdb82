/*
 * Feeds the dictation bar with its flags, titles and a running time. Changes of the dictation lead
 * to refresh, which cancels the pending tick, notes an anchor on the clock and starts ticking
 * again; each tick shows its second and schedules the next. The flags are worked out from the
 * dictation when read, while the elapsed text is stored and announced by its own signal.
 */
#include "chat/composer/views/DictationBarState.h"

#include "chat/composer/Dictation.h"

#include <algorithm>
#include <cmath>

DictationBarState::DictationBarState(QObject *parent) : QObject(parent) {}

DictationBarState::~DictationBarState()
{
    // The scheduled callback captures this, so it must not outlive the object.
    m_tick.cancel();
}

void DictationBarState::setDictation(Dictation *dictation)
{
    if (m_dictation == dictation)
        return;
    // Without this the previous dictation would go on refreshing the bar.
    if (m_dictation)
        m_dictation->disconnect(this);
    m_dictation = dictation;
    if (dictation) {
        connect(dictation, &Dictation::stateChanged, this, &DictationBarState::refresh);
        connect(dictation, &Dictation::startedAtChanged, this, &DictationBarState::refresh);
        connect(dictation, &Dictation::reachedLimitChanged, this, &DictationBarState::refresh);
        connect(dictation, &QObject::destroyed, this, &DictationBarState::refresh);
    }
    Q_EMIT dictationChanged();
    refresh();
}

bool DictationBarState::moving() const
{
    // At the limit this turns false even if the dictation still reports recording.
    return m_dictation && m_dictation->isRecording() && !m_dictation->reachedLimit();
}

bool DictationBarState::transcribing() const
{
    return m_dictation && m_dictation->isTranscribing();
}

bool DictationBarState::showsElapsed() const
{
    return m_dictation && !m_dictation->isTranscribing() && m_dictation->startedAt().has_value();
}

bool DictationBarState::atLimit() const
{
    return m_dictation && m_dictation->reachedLimit();
}

QString DictationBarState::transcribingText() const
{
    return tr("Transcribing…");
}

QString DictationBarState::discardTitle() const
{
    return tr("Discard Dictation");
}

QString DictationBarState::doneTitle() const
{
    return tr("Done");
}

QString DictationBarState::elapsedText(double seconds)
{
    // Rounded down and held within 0 and elapsedLimit; 65.8 seconds within that limit read "1:05".
    const int whole = int(std::floor(std::clamp(seconds, 0.0, elapsedLimit)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void DictationBarState::refresh()
{
    Q_EMIT changed();
    // Cancelled before the check below, so no old tick can bring the text back after it is
    // cleared.
    m_tick.cancel();
    if (!showsElapsed()) {
        setElapsedText(QString());
        return;
    }
    // Later ticks are timed on the monotonic clock from here, so that a change of the wall clock
    // neither stalls nor rushes them.
    Clock &clock = Clock::current();
    m_anchorUptime = clock.uptime();
    // showsElapsed has just confirmed that startedAt has a value. A start that lies in the future
    // of the wall clock counts as 0.
    m_anchorElapsed = std::max(0.0, clock.now().secondsSince(*m_dictation->startedAt()));
    tick(std::floor(m_anchorElapsed));
}

void DictationBarState::tick(double second)
{
    // The timeline's ticks fall on the whole seconds after the start; each shows its own time.
    setElapsedText(elapsedText(second));
    if (second >= elapsedLimit)
        return;
    Clock &clock = Clock::current();
    const double next = second + 1;
    // With 3.4 seconds elapsed at the anchor, "0:03" shows at once and second 4 is due 0.6 seconds
    // after the anchor. Measuring from the anchor, not from the last tick, keeps delays from
    // adding up.
    const Duration due = m_anchorUptime + seconds(next - m_anchorElapsed);
    // A tick that is already overdue runs with no delay instead of a negative one.
    m_tick = ClockTimer(clock, clock.schedule(std::max(Duration(0), due - clock.uptime()), [this, next, &clock] {
        // A closing clock ends the chain, since tick would schedule on it again.
        if (!clock.isClosing())
            tick(next);
    }));
}

void DictationBarState::setElapsedText(const QString &text)
{
    // A refresh within the same second gives the same text, and the views are not told again.
    if (text == m_elapsedText)
        return;
    m_elapsedText = text;
    Q_EMIT elapsedTextChanged();
}
