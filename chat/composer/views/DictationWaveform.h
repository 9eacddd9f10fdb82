#pragma once

// The dictation's recent input levels as a row of rounded bars that scrolls from right to left
// while the user speaks; empty slots show as faint dots.

#include "core/Clock.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DictationWaveform : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // Levels from 0 to 1, oldest first.
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    // When the newest level was taken, in seconds since the reference date.
    Q_PROPERTY(double lastSampleAt READ lastSampleAt WRITE setLastSampleAt NOTIFY lastSampleAtChanged)
    // Recording is live: the row scrolls with time.
    Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged)
    Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY barWidthChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    // The tint the bars are drawn in.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // What assistive technology reads: "Recording" while moving, else "Transcribing".
    Q_PROPERTY(QString label READ label NOTIFY movingChanged)

public:
    // One shape of the drawing: a dot for a slot without a level, or a bar.
    struct Bar {
        QRectF rect;
        double opacity = 1;
        bool operator==(const Bar &) const = default;
    };

    // The sampling period the row slides by: one step between two samples.
    static constexpr double samplePeriod = 0.05;
    // While moving, the picture is redrawn this often (app clock).
    static constexpr double frameSeconds = 1.0 / 60.0;

    explicit DictationWaveform(QQuickItem *parent = nullptr);
    ~DictationWaveform() override;

    QList<double> levels() const { return m_levels; }
    void setLevels(const QList<double> &levels);
    double lastSampleAt() const { return m_lastSampleAt; }
    void setLastSampleAt(double seconds);
    bool moving() const { return m_moving; }
    void setMoving(bool moving);
    double barWidth() const { return m_barWidth; }
    void setBarWidth(double width);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString label() const;

    // The shapes for a canvas of `size` at time `now` (seconds since the reference date), right
    // to left: slot 1 (the newest level) first.
    static QList<Bar> draw(const QList<double> &levels, double lastSampleAt, bool moving, double barWidth, double spacing,
                           const QSizeF &size, double now);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void levelsChanged();
    void lastSampleAtChanged();
    void movingChanged();
    void barWidthChanged();
    void spacingChanged();
    void colorChanged();

private:
    // Keeps a frame scheduled while the row moves on screen, and none otherwise.
    void updateAnimation();
    void scheduleFrame();

    QList<double> m_levels;
    double m_lastSampleAt = 0;
    bool m_moving = false;
    double m_barWidth = 3;
    double m_spacing = 3;
    QColor m_color = Qt::black;
    ClockTimer m_frame;
    bool m_frameScheduled = false;
};
