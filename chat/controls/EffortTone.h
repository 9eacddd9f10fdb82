#pragma once

// Which choices of an effort option are effort levels, the tone of a value along them, and the
// colours of the effort scale.

#include "connection/wire/SessionInfo.h"
#include "servers/SRGB.h"

#include <QList>
#include <QString>

#include <optional>

// The effort choices: every choice whose value, lower-cased, is neither "default" nor "auto".
QList<ConfigOption::Choice> effortChoices(const QList<ConfigOption::Choice> &choices);

// A colour that follows the appearance.
struct AppearanceColor {
    SRGB light;
    SRGB dark;
    SRGB in(bool darkAppearance) const { return darkAppearance ? dark : light; }
};

// The six colours of the effort palette, made once.
const QList<AppearanceColor> &effortPalette();

class EffortTone {
public:
    enum class Kind { level, neutral, top };

    Kind kind = Kind::neutral;
    int level = 0; // for `level`: the position among the effort choices, capped at 4

    static EffortTone neutral() { return {}; }
    static EffortTone top() { return EffortTone{Kind::top, 0}; }
    static EffortTone atLevel(int position) { return EffortTone{Kind::level, position}; }

    // The tone of a value in an option's choices: neutral without a value or for a value that is
    // no effort choice; top for the last of two or more; else its level.
    static EffortTone of(const std::optional<QString> &value, const QList<ConfigOption::Choice> &choices);

    // The colour the tone is drawn in; none for neutral, which takes the secondary style. Level 0
    // is the system gray.
    std::optional<SRGB> color(bool darkAppearance) const;
    // A name for views: "neutral", "level" or "top".
    QString kindName() const;

    bool operator==(const EffortTone &) const = default;
};

// The system gray the effort scale starts from.
SRGB effortGray(bool darkAppearance);
// The seven colours of the effort scale: gray, then the palette.
QList<SRGB> effortScale(bool darkAppearance);

// The colour at `fraction` (0 to 1) along a list of colours, interpolated linearly between the
// two neighbours; mid gray for an empty list.
SRGB colorAlong(const QList<SRGB> &colors, double fraction);
