/*
 * Works out how much width the tab tray gets and which form it takes: room subtracts the title and
 * the other toolbar parts, and form weighs the result against what the tabs need.
 */
#include "chat/window/ChatTrayFitting.h"

#include <algorithm>
#include <cmath>

namespace ChatTrayFitting {

double room(const std::optional<ChatArea> &area, const std::optional<double> &crowdedAt, const ChatToolbarSizes::Values &values,
            const std::optional<double> &titleTextWidth)
{
    if (crowdedAt && area && *crowdedAt >= area->width)
        return 0;
    if (!area)
        return roomWithoutArea;
    const double budget = titleMaximum(area, false, values);
    double title = budget;
    if (titleTextWidth)
        title = budget <= 0 ? 0 : std::min(budget, std::ceil(*titleTextWidth));
    const double parts = values.leading(area->buttonsAtStart) + values.anchorExtras + values.flexible + values.between
        + values.layouts + values.trailing + values.margin;
    // With default widths, the sidebar shown, an area of 600 and a title of 100.4, this gives 600
    // - 170 - 101 = 329. Less ownControls that is 269: three tabs need 268 and form a strip, four
    // scroll.
    return std::max(0.0, std::floor(area->width - parts - title));
}

Form form(int tabs, const std::optional<ChatArea> &area, const ChatToolbarSizes::Values &values, double room)
{
    if (tabs == 0)
        return Form::plusOnly;
    if (area && area->width < values.fullWidth(area->buttonsAtStart))
        return Form::plusOnly;
    if (room < foldBelow)
        return Form::folded;
    return tabsFit(room, tabs) ? Form::strip : Form::scrolls;
}

bool tabsFit(double room, int tabs)
{
    return room - ownControls >= minimumTab * tabs + tabSpacing * (tabs - 1);
}

bool dividerAfter(int index, int tabs, const std::optional<int> &front)
{
    if (index < 0 || index >= tabs - 1)
        return false;
    // With four tabs and tab 1 in front, only tab 2 gets a rule.
    return !front || (*front != index && *front != index + 1);
}

} // namespace ChatTrayFitting
