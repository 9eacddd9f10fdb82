#pragma once

// The sidebar size choice, the row size it gives the sidebar and the scale factor derived from it.

#include <QList>
#include <QString>

#include <optional>

class Defaults;

enum class MacSidebarSize { system, small, medium, large };

// The sidebar's row size (the desktop's own setting when the choice is system).
enum class SidebarRowSize { small, medium, large };

namespace MacSidebarSizes {
inline constexpr const char *defaultsKey = "sidebar.size";
inline constexpr double smallScale = 11.0 / 13.0;
inline constexpr double largeScale = 15.0 / 13.0;

const QList<MacSidebarSize> &all();
QString rawValue(MacSidebarSize size);
std::optional<MacSidebarSize> fromRaw(const QString &raw);
// The stored "sidebar.size"; system when missing or naming no case.
MacSidebarSize stored(const Defaults &defaults);
// The row size inside the sidebar: the chosen one, or the system's for `system`.
SidebarRowSize rowSize(MacSidebarSize size, SidebarRowSize systemRowSize);
// The sidebar scale a row size gives; none when it is exactly 1 (nothing is written, so the
// inherited scale stays).
std::optional<double> macSidebarScale(SidebarRowSize rowSize);
// A size that follows the sidebar scale: the base size at exactly 1, else base × scale rounded to
// the nearest whole point.
double scaled(double base, double scale);
} // namespace MacSidebarSizes
