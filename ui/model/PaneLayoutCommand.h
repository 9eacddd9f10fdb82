#pragma once

// What the focused chat window offers the menu bar for its pane: whether the pane shows, the
// layout on screen, and the two actions.

#include "ui/model/PaneLayout.h"

#include <functional>

struct PaneLayoutCommand {
    bool shown = false;
    PaneLayout current = PaneLayout::chatOnly;
    // Shows the pane when hidden, hides it when shown.
    std::function<void()> toggle;
    // Applies a layout to the chat inside the layout spring.
    std::function<void(PaneLayout)> choose;
};
