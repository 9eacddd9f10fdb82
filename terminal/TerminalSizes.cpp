/*
 * Picks the columns and rows a new terminal opens with, and keeps the last used grid of each place
 * in the defaults. A remembered grid wins outright; without one, the room and the font's cell size
 * are turned into an estimate. The measuring functions and the waiting writes live in statics
 * shared by all callers, so everything here belongs on one thread. Reported grids are written
 * after a delay, so a window drag ends in one write per place instead of one per step.
 */
#include "terminal/TerminalSizes.h"

#include "core/Defaults.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
TerminalSizes::Measures &measures()
{
    // Both functions start out empty, so `startingGrid` tests each one before calling it and works
    // even when `setMeasures` was never called.
    static TerminalSizes::Measures shared;
    return shared;
}

// The waiting write of each place.
QHash<int, ClockTimer> &pendingWrites()
{
    static QHash<int, ClockTimer> pending;
    return pending;
}

void write(int cols, int rows, TerminalSizes::Place place, Defaults &defaults)
{
    // A grid squeezed below 20 x 4, as while a view is collapsing, must not become the size the
    // next terminal opens with.
    if (cols < TerminalSizes::minCols || rows < TerminalSizes::minRows)
        return;
    const TerminalSizes::Grid grid{cols, rows};
    if (TerminalSizes::rememberedGrid(place, defaults) == grid)
        return;
    const QJsonObject json{{QStringLiteral("cols"), cols}, {QStringLiteral("rows"), rows}};
    defaults.setData(TerminalSizes::key(place), QJsonDocument(json).toJson(QJsonDocument::Compact));
}
} // namespace

void TerminalSizes::setMeasures(Measures value)
{
    measures() = std::move(value);
}

QString TerminalSizes::key(Place place)
{
    return place == Place::pane ? QStringLiteral("terminal.lastGrid.pane") : QStringLiteral("terminal.lastGrid.full");
}

double TerminalSizes::fontSize(const Defaults &defaults)
{
    const auto stored = defaults.doubleValue(QStringLiteral("terminal.fontSize"));
    // A missing, infinite, zero or negative size falls back to 13, so the cell computed from it
    // never has a zero width.
    return stored && std::isfinite(*stored) && *stored > 0 ? *stored : defaultFontSize;
}

std::optional<TerminalSizes::Grid> TerminalSizes::rememberedGrid(Place place, const Defaults &defaults)
{
    const auto data = defaults.dataValue(key(place));
    if (!data)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(*data);
    const QJsonValue cols = json.object().value(QStringLiteral("cols"));
    const QJsonValue rows = json.object().value(QStringLiteral("rows"));
    if (!json.isObject() || !cols.isDouble() || !rows.isDouble())
        return std::nullopt;
    const double c = cols.toDouble();
    const double r = rows.toDouble();
    // JSON numbers arrive as doubles: 80.5 columns is refused rather than cut to 80, and the bound
    // of a million keeps the conversion to int within range.
    if (c != std::floor(c) || r != std::floor(r) || std::abs(c) > 1e6 || std::abs(r) > 1e6)
        return std::nullopt;
    return Grid{int(c), int(r)};
}

TerminalSizes::Grid TerminalSizes::estimate(QSizeF room, QSizeF cell)
{
    // A cell without a size would divide by zero, so 8 x 16 stands in for it.
    const double width = cell.width() > 0 ? cell.width() : 8;
    const double height = cell.height() > 0 ? cell.height() : 16;
    // The 24 and 12 come off the room before dividing, and one more column is given up. A room of
    // 930 x 770 with a 7.8 x 16 cell gives 116 - 1 = 115 columns and 47 rows.
    const int cols = std::max(minCols, int(std::floor((room.width() - 24) / width)) - 1);
    const int rows = std::max(minRows, int(std::floor((room.height() - 12) / height)));
    return Grid{cols, rows};
}

TerminalSizes::Grid TerminalSizes::startingGrid(Place place, const Defaults &defaults, double paneWidth)
{
    if (const auto kept = rememberedGrid(place, defaults))
        return *kept;
    const double font = fontSize(defaults);
    QSizeF room(place == Place::pane ? paneWidth : noWindowWidth, noWindowHeight);
    if (const auto window = measures().window ? measures().window() : std::nullopt) {
        // A pane keeps the width it was given, as the window says nothing about it; a full
        // terminal gets what the sidebar leaves. A 1200 x 800 window leaves 930 x 770.
        room.setWidth(place == Place::pane ? paneWidth : window->width() - sidebarWidth);
        room.setHeight(window->height() - titleHeight);
    }
    // Without the font's own measures: a monospaced cell is about 0.6 of the size wide and 1.2 high.
    const QSizeF cell = measures().cell ? measures().cell(font) : QSizeF(font * 0.6, std::ceil(font * 1.2));
    return estimate(room, cell);
}

void TerminalSizes::remember(int cols, int rows, Place place, Defaults &defaults)
{
    auto &pending = pendingWrites();
    // The place's earlier timer is cancelled before its entry is replaced, so a burst stores its
    // last grid. The two places wait independently.
    pending.value(int(place)).cancel();
    Clock &clock = Clock::current();
    // The defaults may go before the write is due (an app model closed meanwhile): then there is
    // nothing to write to.
    QPointer<Defaults> target = &defaults;
    pending.insert(int(place), ClockTimer(clock, clock.schedule(rememberDelay, [cols, rows, place, target] {
                       pendingWrites().remove(int(place));
                       if (target)
                           write(cols, rows, place, *target);
                   })));
}
