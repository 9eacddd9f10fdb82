/*
 * Keeps the toolbar widths measured so far and works out from them what fits in a chat's area.
 * measureToolbar passes one reading to note and noteAnchor; valuesFor combines the shared widths
 * with a chat's own anchor extras into the Values that the fitting functions take. Changes under 2
 * points are dropped, so jitter neither alters the stored widths nor emits a signal.
 */
#include "chat/window/ChatToolbarSizes.h"

#include <algorithm>
#include <cmath>

namespace {

// Must stay in the order of ChatToolbarPart, because the index is cast to the enum and back.
const char *const partNames[] = {"anchor", "tray", "layouts", "trayFolded", "trayScrolls", "title", "subtitle"};

} // namespace

std::optional<ChatToolbarPart> chatToolbarPart(const QString &raw)
{
    for (int i = 0; i < int(std::size(partNames)); ++i)
        if (raw == QLatin1String(partNames[i]))
            return ChatToolbarPart(i);
    return std::nullopt;
}

QString rawValue(ChatToolbarPart part)
{
    return QString::fromLatin1(partNames[int(part)]);
}

ChatToolbarSizes::Values ChatToolbarSizes::Values::atLeast(const Values &other) const
{
    Values out = *this;
    // A width added to Values has to be listed here too, or the result keeps this object's value
    // without comparing.
    for (Field f : {&Values::layouts, &Values::foldedTray, &Values::anchorExtras, &Values::anchorMenu, &Values::plus,
                    &Values::leadingWithSidebar, &Values::leadingAlone, &Values::between, &Values::trailing, &Values::flexible,
                    &Values::margin})
        out.*f = std::max(this->*f, other.*f);
    return out;
}

ChatToolbarSizes &ChatToolbarSizes::shared()
{
    static ChatToolbarSizes sizes;
    return sizes;
}

ChatToolbarSizes::Values ChatToolbarSizes::valuesFor(const std::optional<QString> &chatID, double extra) const
{
    Values v = m_values;
    if (chatID) {
        if (const auto it = m_anchorExtras.constFind(*chatID); it != m_anchorExtras.cend())
            v.anchorExtras = *it;
    }
    v.anchorExtras += extra;
    return v;
}

void ChatToolbarSizes::note(Field field, double width)
{
    const double w = std::ceil(width);
    if (std::isnan(w) || w < 0)
        return;
    // The comparison is with the stored width, not the previous reading, so slow drift still gets
    // through: from 80, a reading of 81 is dropped and 82 is stored.
    if (std::abs(m_values.*field - w) < 2)
        return;
    m_values.*field = w;
    Q_EMIT valuesChanged();
}

bool ChatToolbarSizes::noteAnchor(const QString &chatID, double width)
{
    const double w = std::ceil(width);
    if (std::isnan(w) || w < 0 || w > anchorReadingLimit) {
        // Forgetting the last reading means an out-of-range one also breaks a run: two agreeing
        // readings are needed afresh.
        m_lastAnchorReading.remove(chatID);
        return false;
    }
    const double effective = valuesFor(chatID, 0).anchorExtras;
    const auto last = m_lastAnchorReading.constFind(chatID);
    bool again = false;
    // With 42 in effect, a first reading of 30 only asks for another; a second of 31 agrees with
    // it and is stored as this chat's extras.
    if (last != m_lastAnchorReading.cend() && std::abs(*last - w) < 2) {
        if (std::abs(effective - w) >= 2) {
            m_anchorExtras.insert(chatID, w);
            Q_EMIT anchorExtrasChanged();
        }
    } else {
        again = std::abs(effective - w) >= 2;
    }
    m_lastAnchorReading.insert(chatID, w);
    return again;
}

double titleMaximum(const std::optional<ChatArea> &area, bool crowded, const ChatToolbarSizes::Values &values)
{
    const double cap = crowded ? 48 : 300;
    if (!area)
        return cap;
    // With default widths and the sidebar shown, fullWidth is 242: an area of 500 leaves 258,
    // giving the 160 step, and one of 280 leaves 38, which hides the title.
    const double c = std::min(cap, area->width - values.fullWidth(area->buttonsAtStart));
    for (const double step : ChatToolbarSizes::titleSteps)
        if (c >= step)
            return step;
    return 0;
}

double foldedMinimum(bool buttonsAtStart, const ChatToolbarSizes::Values &values)
{
    // Measured widths below the defaults cannot shrink the minimum, which is therefore at least
    // 192 with the sidebar and 330 without.
    const ChatToolbarSizes::Values v = values.atLeast(ChatToolbarSizes::Values{});
    return v.leading(buttonsAtStart) + v.flexible + v.between + v.layouts + v.trailing + v.margin + v.plus + v.anchorMenu;
}

bool crowdedArea(const std::optional<ChatArea> &area, const std::optional<double> &crowdedAt)
{
    return area && crowdedAt && area->width <= *crowdedAt;
}

bool anchorFolded(const std::optional<ChatArea> &area, const ChatToolbarSizes::Values &values)
{
    return area && values.plusOnlyWidth(area->buttonsAtStart) > area->width;
}

double titleWidth(double titleTextWidth, double subtitleTextWidth, double maximum)
{
    if (maximum <= 0)
        return 0;
    return std::ceil(std::min(maximum, std::max(titleTextWidth, subtitleTextWidth)));
}

bool measureToolbar(ChatToolbarSizes &sizes, const ToolbarReading &r, const std::optional<ChatArea> &area,
                    const std::optional<QString> &chatID, const AnchorWren &wren, int &again)
{
    using V = ChatToolbarSizes::Values;
    // Copied before anything is noted, so the whole pass judges folding by the widths known when
    // it began.
    const V v = sizes.valuesFor(chatID, wren.allowance());

    if (r.layouts) {
        sizes.note(&V::layouts, r.layouts->width);
        if (r.tray && r.layouts->left >= r.tray->right()) {
            sizes.note(&V::trailing, std::min(40.0, r.windowWidth - r.layouts->right()));
            sizes.note(&V::between, std::min(40.0, r.layouts->left - r.tray->right()));
        }
    }
    if (r.tray) {
        if (r.trayFolded)
            sizes.note(&V::foldedTray, r.tray->width);
        // The same test by which ChatTrayFitting::form picks the "+" menu, so the tray's width is
        // then that of the menu.
        if (area && area->width < v.fullWidth(area->buttonsAtStart))
            sizes.note(&V::plus, r.tray->width);
    }
    const std::optional<double> anchorWidth = r.anchorMarker ? r.anchorMarker
        : r.anchor                                           ? std::optional(r.anchor->width)
                                                             : std::nullopt;
    const bool folded = area && v.plusOnlyWidth(area->buttonsAtStart) > area->width;
    if (anchorWidth && folded)
        sizes.note(&V::anchorMenu, *anchorWidth);
    if (!r.anchor || !anchorWidth)
        return false;

    bool lookAgain = false;
    // While the two in-sight flags differ, the foot wren has just come into sight and its room is
    // still pending, so no extras are read.
    if (chatID && !folded && wren.footInSight == wren.footInSightForRoom && r.anchorMarker && r.titleMarker && r.subtitleMarker
        && *r.titleMarker > 0) {
        // The wren is taken out because valuesFor adds its allowance separately. A marker of 210,
        // texts of 150 and 120 and a slot of 24 give 210 - 150 - 24 = 36.
        const double wrenWidth = wren.slot && !wren.footInSight ? *wren.slot : 0;
        const double reading = *r.anchorMarker - std::max(*r.titleMarker, *r.subtitleMarker) - wrenWidth;
        // noteAnchor comes first in the condition, so the reading is recorded even when the
        // re-checks are used up.
        if (sizes.noteAnchor(*chatID, reading) && again <= 3) {
            ++again;
            lookAgain = true;
        }
    }
    if (area)
        sizes.note(area->buttonsAtStart ? &V::leadingAlone : &V::leadingWithSidebar, r.anchor->left - r.watchLeft);
    return lookAgain;
}

QList<bool> overflowingItems(double room, const QList<TrailingItem> &items, double spacing, double overflowButton)
{
    QList<bool> out(items.size(), false);
    const auto needed = [&](bool withButton) {
        double width = 0;
        int shown = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (out[i])
                continue;
            width += items[i].width;
            ++shown;
        }
        if (withButton) {
            width += overflowButton;
            ++shown;
        }
        return width + spacing * std::max(0, shown - 1);
    };
    if (needed(false) <= room)
        return out;
    // With room 100, spacing 5, a button of 20 and three items of 40, the last one kept, the
    // second leaves (110 still needed), then the first (65), and the kept one stays. If nothing
    // fits, every item is marked.
    for (const bool kept : {false, true}) {
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            if (items[i].kept != kept || out[i])
                continue;
            out[i] = true;
            if (needed(true) <= room)
                return out;
        }
    }
    return out;
}
