#pragma once

// How a chat and its side pane share a width: the pane's width for a preset or the dragged width,
// and the width a divider drag gives. The pane is never narrower than 320 points and leaves the
// chat 360 whenever the whole is wide enough for both.

#include <optional>

namespace PaneSplit {

inline constexpr double minimumPane = 320;
inline constexpr double minimumChat = 360;

// How the pane moves (seconds): the divider's grip fades in and out with the pointer; the tray's
// tabs settle with a spring when tabs come, go or move; the waiting asks' bar under the chat and
// its pane fades in and out.
inline constexpr double gripFade = 0.12;
inline constexpr double tabsSpringResponse = 0.2;
inline constexpr double waitingFade = 0.22;

// The least width a chat with its pane needs side by side: both minimums and the divider while
// the pane shows beside the chat; nothing of its own otherwise (alone or pane only, the chat or
// the pane takes what there is).
double wholeMinimum(bool paneShown, bool paneOnly);

// `half`: the Half and Half preset is in force; else the stored width counts.
double paneWidth(double total, bool half, double storedWidth);
// The pane's width after dragging the divider by `translation` (right is positive) from `start`.
double dragged(double start, double translation, double total);

} // namespace PaneSplit
