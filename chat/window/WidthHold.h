#pragma once

// WidthHold: keeps a transcript column's width steady while the window is being resized, letting
// it follow in coarse steps, and gives the final width once the resize has stopped.

#include "core/Clock.h"

#include <QObject>

#include <functional>
#include <limits>
#include <optional>

class WidthHold : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

public:
    // Two raw changes closer than this make a live resize; the hold ends this long after the last.
    static constexpr double resizeGap = 0.1;
    // While resizing, the given width moves at most this often.
    static constexpr double holdPeriod = 0.25;

    explicit WidthHold(QObject *parent = nullptr);
    ~WidthHold() override;

    // A width taken down to a multiple of `step`; 0 when that is not positive.
    static double snapped(double width, double step);

    // The width to lay out at, for the wanted (snapped) width and the raw width now.
    double width(double wanted, double raw);
    // Snaps `raw` to `step` and passes it through the hold; infinite or missing widths unchanged.
    Q_INVOKABLE double widthFor(double raw, double step);
    // The release: gives the latest width and wakes the layout when it changed.
    void letGo();

    bool holding() const { return holdingSince.has_value(); }

    std::optional<double> given;
    std::optional<double> latest;
    std::optional<double> lastRaw;
    double lastChange = -std::numeric_limits<double>::infinity();
    std::optional<double> holdingSince;
    // Called when a release changed the given width, so that the layout runs again.
    std::function<void()> wake;

Q_SIGNALS:
    void holdingChanged();
    // The given width changed at a release.
    void woken();

private:
    void setHoldingSince(std::optional<double> value);

    std::optional<ClockTimer> m_release;
};
