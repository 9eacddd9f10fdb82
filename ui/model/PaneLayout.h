#pragma once

// The three ways a chat shares its area with its side pane: titles, shortcut keys, stored texts
// and the picture drawn for each.

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

enum class PaneLayout { chatOnly, half, paneOnly };

// The picture of a layout in a rectangle: a stroked rounded outline, and for half and paneOnly a
// filled rounded block flush with the inner right edge.
struct PaneLayoutPicture {
    QRectF outline;
    double outlineRadius = 2.5;
    double lineWidth = 1.5;
    std::optional<QRectF> block;
    double blockRadius = 1;

    bool operator==(const PaneLayoutPicture &) const = default;
};

namespace PaneLayouts {
// The spring of every layout change the user starts: response 0.25 s, no overshoot.
inline constexpr double springResponse = 0.25;
inline constexpr double springDampingFraction = 1.0;
// Key under which a window keeps its preset; its default text.
inline constexpr const char *storageKey = "chat.paneLayout";
inline constexpr const char *customText = "custom";

const QList<PaneLayout> &all();
QString rawValue(PaneLayout layout);
std::optional<PaneLayout> fromRaw(const QString &raw);
// "Chat Only", "Half and Half", "Pane Only".
QString title(PaneLayout layout);
// The digit used with Option and Command: twice the position ("0", "2", "4").
QString shortcutKey(PaneLayout layout);
// Every layout but this one, in list order.
QList<PaneLayout> others(PaneLayout layout);
// How a window keeps its preset: "custom" for none, else the raw value.
QString storedText(const std::optional<PaneLayout> &preset);
// The preset a stored text restores: half for "half" and the older "third" and "twoThirds",
// paneOnly for "paneOnly", none (custom) for anything else.
std::optional<PaneLayout> restoredPreset(const QString &stored);
// The layout on screen: chatOnly while the pane is hidden, paneOnly when shown with that preset,
// else half (a custom split counts as half).
PaneLayout current(bool paneShown, const std::optional<PaneLayout> &preset);
PaneLayoutPicture drawIcon(PaneLayout layout, const QRectF &rect);
} // namespace PaneLayouts
