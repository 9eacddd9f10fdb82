#pragma once

// The widths of a chat toolbar's parts, shared by every chat window (defaults corrected by
// measuring the real toolbar), and the arithmetic that turns a chat area's width into how wide
// the title may be and whether the anchor folds.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The parts of the toolbar that markers name.
enum class ChatToolbarPart { anchor, tray, layouts, trayFolded, trayScrolls, title, subtitle };
std::optional<ChatToolbarPart> chatToolbarPart(const QString &raw);
QString rawValue(ChatToolbarPart part);

// The chat's toolbar area: its width, and whether the window's own buttons stand at its start
// (the sidebar is hidden).
struct ChatArea {
    double width = 0;
    bool buttonsAtStart = false;
    bool operator==(const ChatArea &) const = default;
};

class ChatToolbarSizes : public QObject {
    Q_OBJECT

public:
    struct Values {
        double layouts = 80;
        double foldedTray = 72;
        double anchorExtras = 42;
        double anchorMenu = 32;
        double plus = 32;
        double leadingWithSidebar = 12;
        double leadingAlone = 150;
        double between = 8;
        double trailing = 8;
        double flexible = 8;
        double margin = 12;

        bool operator==(const Values &) const = default;

        double leading(bool buttonsAtStart) const { return buttonsAtStart ? leadingAlone : leadingWithSidebar; }
        // The toolbar with the title at zero width and the tray folded.
        double fullWidth(bool buttonsAtStart) const
        {
            return leading(buttonsAtStart) + anchorExtras + flexible + foldedTray + between + layouts + trailing + margin;
        }
        // The same with the tray at its "+" menu.
        double plusOnlyWidth(bool buttonsAtStart) const { return fullWidth(buttonsAtStart) - foldedTray + plus; }
        Values atLeast(const Values &other) const;
    };
    using Field = double Values::*;

    static ChatToolbarSizes &shared();

    const Values &values() const { return m_values; }
    const QHash<QString, double> &anchorExtras() const { return m_anchorExtras; }

    // The values with the chat's confirmed anchor extras (else the shared ones) plus `extra`.
    Values valuesFor(const std::optional<QString> &chatID, double extra) const;
    // A measured width: rounded up; negative or undefined ignored; a change under 2 points dropped.
    void note(Field field, double width);
    // One reading of a chat's anchor extras; true asks for another reading shortly. A new width
    // is taken only once two successive readings agree within 2 points.
    bool noteAnchor(const QString &chatID, double width);

    static constexpr double titleSteps[] = {300, 160, 48};
    static constexpr double anchorReadingLimit = 42;

Q_SIGNALS:
    void valuesChanged();
    void anchorExtrasChanged();

private:
    Values m_values;
    QHash<QString, double> m_anchorExtras;
    QHash<QString, double> m_lastAnchorReading;
};

// The widest the title and subtitle may be: 300, 160, 48 or 0 (hidden).
double titleMaximum(const std::optional<ChatArea> &area, bool crowded, const ChatToolbarSizes::Values &values);
// The narrowest chat column: the toolbar with the anchor folded and the tray at its "+" menu,
// each width at least its default.
double foldedMinimum(bool buttonsAtStart, const ChatToolbarSizes::Values &values);
// Whether the area is crowded: at or below the width at which the toolbar last overflowed.
bool crowdedArea(const std::optional<ChatArea> &area, const std::optional<double> &crowdedAt);
// The anchor folds when even the tray's "+" form leaves no room for it.
bool anchorFolded(const std::optional<ChatArea> &area, const ChatToolbarSizes::Values &values);
// The title's width: the larger of the two text widths, at most `maximum`, rounded up; 0 when the
// maximum is not above 0.
double titleWidth(double titleTextWidth, double subtitleTextWidth, double maximum);

// One item on the toolbar's trailing side, as measured: its width, and whether it stays while
// room runs short (the pane layout buttons are dropped last).
struct TrailingItem {
    double width = 0;
    bool kept = false;
};
// Which trailing items move into the toolbar's overflow menu with `room` points beside the anchor:
// none when they all fit with `spacing` between them; otherwise items leave from the end, those not
// kept first, until the rest and the overflow button fit.
QList<bool> overflowingItems(double room, const QList<TrailingItem> &items, double spacing, double overflowButton);

// What measuring found in one check of the toolbar (rectangles in window coordinates, x and width).
struct ToolbarReading {
    struct Span {
        double left = 0;
        double width = 0;
        double right() const { return left + width; }
    };
    double windowWidth = 0;
    double watchLeft = 0;
    std::optional<Span> layouts;
    std::optional<Span> tray;
    bool trayFolded = false;
    std::optional<Span> anchor;
    // The widths of the anchor's own marker and of its title and subtitle texts, when laid out.
    std::optional<double> anchorMarker;
    std::optional<double> titleMarker;
    std::optional<double> subtitleMarker;
};

// The wren the anchor shows: its width, and the two in-sight flags of the wren at the
// transcript's foot.
struct AnchorWren {
    std::optional<double> slot;
    bool footInSight = false;
    bool footInSightForRoom = false;

    // What the fitting adds for the wren: its slot while the foot wren is out of sight for room.
    double allowance() const { return slot && !footInSightForRoom ? *slot : 0; }
};

// One measuring pass: notes every width the reading shows into `sizes`. Returns true when the
// anchor's extras should be read again shortly; `again` counts such re-checks since the area last
// changed and allows at most four.
bool measureToolbar(ChatToolbarSizes &sizes, const ToolbarReading &reading, const std::optional<ChatArea> &area,
                    const std::optional<QString> &chatID, const AnchorWren &wren, int &again);
