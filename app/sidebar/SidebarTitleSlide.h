#pragma once

// The motion of a sidebar row's one-line title: cut at the trailing edge under a fade when it is
// wider than its room; while the row is hovered it waits 0.4 s (app clock) and then slides left
// at 30 points per second until its end shows, with a fade at whichever edge hides text; when the
// hover ends it eases back over 0.25 s. The view measures the widths and animates `offset` over
// `duration` with `easing`.

#include "core/Clock.h"

#include <QObject>
#include <QString>

class SidebarTitleSlide : public QObject {
    Q_OBJECT
    // The whole title's width on one line, and the width the row gives it (points).
    Q_PROPERTY(double full READ full WRITE setFull NOTIFY fullChanged)
    Q_PROPERTY(double room READ room WRITE setRoom NOTIFY roomChanged)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // The title is wider than its room by more than half a point.
    Q_PROPERTY(bool overflows READ overflows NOTIFY overflowsChanged)
    // The title's horizontal shift (0 or negative) and how to move there: over `duration`
    // milliseconds, "linear" or "easeOut".
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(int duration READ duration NOTIFY offsetChanged)
    Q_PROPERTY(QString easing READ easing NOTIFY offsetChanged)
    // The fades of the mask.
    Q_PROPERTY(bool leadingFade READ leadingFade NOTIFY fadesChanged)
    Q_PROPERTY(bool trailingFade READ trailingFade NOTIFY fadesChanged)

public:
    static constexpr Duration wait = 400ms;
    static constexpr double pointsPerSecond = 30;
    static constexpr int easeBackMilliseconds = 250;
    // The width of each fade (points).
    static constexpr double fadeWidth = 24;

    explicit SidebarTitleSlide(QObject *parent = nullptr);
    ~SidebarTitleSlide() override;

    double full() const { return m_full; }
    void setFull(double value);
    double room() const { return m_room; }
    void setRoom(double value);
    bool hovering() const { return m_hovering; }
    void setHovering(bool value);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool value);

    bool overflows() const { return m_overflows; }
    double offset() const { return m_offset; }
    int duration() const { return m_duration; }
    QString easing() const { return m_easing; }
    bool leadingFade() const;
    bool trailingFade() const;

Q_SIGNALS:
    void fullChanged();
    void roomChanged();
    void hoveringChanged();
    void reduceMotionChanged();
    void overflowsChanged();
    void offsetChanged();
    void fadesChanged();

private:
    void measured();
    void cancelSlide();
    void moveTo(double offset, int duration, const QString &easing);

    double m_full = 0;
    double m_room = 0;
    bool m_hovering = false;
    bool m_reduceMotion = false;
    bool m_overflows = false;
    double m_offset = 0;
    int m_duration = 0;
    QString m_easing = QStringLiteral("easeOut");
    ClockTimer m_slide;
    bool m_slidePending = false;
};
