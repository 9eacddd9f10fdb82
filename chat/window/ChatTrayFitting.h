#pragma once

// How a chat's tab tray fits the chat toolbar: the room left for it, its form (the "+" menu
// alone, folded to its all-tabs menu, a strip of tabs or a scrolling row), whether the tabs fit
// side by side, and where the thin rule between two tabs is drawn.

#include "chat/window/ChatToolbarSizes.h"

#include <optional>

namespace ChatTrayFitting {

inline constexpr double roomWithoutArea = 240;
inline constexpr double foldBelow = 148;
inline constexpr double ownControls = 60;
inline constexpr double minimumTab = 88;
inline constexpr double tabSpacing = 2;
inline constexpr double maximumTab = 220;
inline constexpr double comfortableTab = 120;
inline constexpr double scrollingTab = 98;

enum class Form { plusOnly, folded, strip, scrolls };

// The tray's room. `titleTextWidth` is the larger of the measured title and subtitle, none when
// the chat has no title (then the whole title budget counts).
double room(const std::optional<ChatArea> &area, const std::optional<double> &crowdedAt, const ChatToolbarSizes::Values &values,
            const std::optional<double> &titleTextWidth);
// The "+" menu alone (no tabs, or not even the folded tray fits), folded, or the tabs.
Form form(int tabs, const std::optional<ChatArea> &area, const ChatToolbarSizes::Values &values, double room);
// Whether n tabs stand side by side at their minimum width in the room.
bool tabsFit(double room, int tabs);
// A rule follows the tab at `index` unless it is the last or stands next to the front tab.
bool dividerAfter(int index, int tabs, const std::optional<int> &front);

} // namespace ChatTrayFitting
