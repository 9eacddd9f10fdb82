#pragma once

// The font size of every terminal ("terminal.fontSize", 13 when unset): Zoom In and Zoom Out step
// it by one point between 8 and 28, Actual Size goes back to 13. One for the app; every open
// terminal follows it.

#include <QObject>

class Defaults;

class TerminalFontSize final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    static constexpr double smallest = 8;
    static constexpr double largest = 28;
    static constexpr double actual = 13;

    // Over `defaults`; none: the app's shared defaults at each use.
    explicit TerminalFontSize(Defaults *defaults = nullptr, QObject *parent = nullptr);
    // The app's one.
    static TerminalFontSize &shared();

    double value() const;
    void zoomIn();
    void zoomOut();
    void actualSize();

Q_SIGNALS:
    void valueChanged();

private:
    void set(double value);
    Defaults &defaults() const;
    Defaults *m_defaults;
};
