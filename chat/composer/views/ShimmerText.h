#pragma once

// One line of text with a soft highlight sweeping across it, or drawn still in the secondary
// colour when motion is reduced.

#include "core/Clock.h"

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ShimmerText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // Shown as it is given, never as markup.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    // The primary colour the sweep is made of.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The colour of the still text.
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY secondaryColorChanged)

public:
    // One sweep takes this long; the picture changes at most 30 times a second (app clock).
    static constexpr double period = 1.6;
    static constexpr double frameSeconds = 1.0 / 30.0;

    explicit ShimmerText(QQuickItem *parent = nullptr);
    ~ShimmerText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor secondaryColor() const { return m_secondaryColor; }
    void setSecondaryColor(const QColor &color);

    // Where the highlight's middle is, in units of the text's width, at `t` seconds since the
    // reference date: from -0.4 to 1.4 once every period.
    static double phase(double t);
    // The sweep's gradient stops and its start and end in units of the text's width.
    static QGradientStops stops(const QColor &primary);
    static std::pair<double, double> span(double phase) { return {phase - 0.35, phase + 0.35}; }

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void textChanged();
    void reduceMotionChanged();
    void fontChanged();
    void colorChanged();
    void secondaryColorChanged();

private:
    void updateImplicitSize();
    // Keeps a frame scheduled while the sweep shows, and none otherwise.
    void updateAnimation();
    void scheduleFrame();

    QString m_text;
    bool m_reduceMotion = false;
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_secondaryColor = Qt::gray;
    ClockTimer m_frame;
    bool m_frameScheduled = false;
};
