/*
 * Holds the fixed colour tables of the themes, one function for the light scheme and one for the
 * dark, and picks a row by theme. Each row is written as two brace groups, Base and Rest, which
 * build joins into one ThemePalette. ThemePalette::make is the only way in from outside, and it
 * turns neutral away before either table is consulted.
 */
#include "ui/model/ThemePalette.h"

namespace {

using Avatar = std::array<quint32, 3>;

// The rows fill these fields by position, and all seven have the same type, so two swapped values
// still compile and simply show up as wrong colours.
struct Base {
    quint32 window, sidebar, card, raised, separator, bubble, accent;
};

// Continues the row in the same positional way. An empty accentFill or control makes the palette's
// accessors use accent instead: light sage has no fill, so accentFillOrAccent gives 0x8F5C05.
struct Rest {
    std::optional<quint32> accentFill;
    quint32 onAccent, text, secondaryText;
    Avatar avatar;
    quint32 onAvatar;
    std::optional<Avatar> selection;
    std::optional<quint32> control;
};

ThemePalette build(const Base &b, const Rest &r)
{
    // This order must follow the member order of ThemePalette, not just that of Base and Rest. A
    // member added in the middle there needs its value at the same place here.
    return ThemePalette{b.window,   b.sidebar, b.card,          b.raised, b.separator, b.bubble,    b.accent, r.accentFill,
                        r.onAccent, r.text,    r.secondaryText, r.avatar, r.onAvatar,  r.selection, r.control};
}

// Each avatar triple is shared by the light and the dark row of its theme, so an edit changes both
// schemes.
const Avatar fernAvatar{0x5CBF6E, 0x3CB062, 0x27A551};
// Also used as the selection of both mint rows, the only rows that set one. The mint picker swatch
// repeats the same three values separately.
const Avatar mintAvatar{0x7AA63F, 0x27A551, 0x1BA39B};
const Avatar goldAvatar{0xF2C14E, 0xE0A526, 0xD0941C};
const Avatar sageAvatar{0xB4C48C, 0x9CB07A, 0x88A068};
const Avatar oceanAvatar{0x2B76B5, 0x1B68A8, 0x15568F};
const Avatar plumAvatar{0x8F52B8, 0x7B3FA0, 0x62307F};
const Avatar roseAvatar{0xC2405F, 0xAD2E4C, 0x8F2340};
const Avatar sandAvatar{0xB4552F, 0xA04A26, 0x843B1D};
// Works for either optional type in a row; its position decides whether it leaves out the fill,
// the selection or the control colour.
const auto none = std::nullopt;

ThemePalette light(ThemeColor color)
{
    switch (color) {
    case ThemeColor::fern:
        return build({0xF4F6EF, 0xEEF1E8, 0xFAFBF7, 0xFEFEFC, 0xDADFD2, 0xDCEBDC, 0x1A7639},
                     {0x1D7F3E, 0xFFFFFF, 0x1C1F1A, 0x585D54, fernAvatar, 0x0E1510, none, none});
    case ThemeColor::mint:
        return build({0xEEF7EF, 0xE3F2E6, 0xF7FBF7, 0xFDFEFD, 0xCFE3D3, 0xCDEBD4, 0x0E7337},
                     {0x27A551, 0x0F1A12, 0x14201A, 0x4A5A50, mintAvatar, 0x0F1A12, mintAvatar, none});
    case ThemeColor::gold:
        // Gold shares its window to separator colours and both text colours with fern, here and in
        // the dark table, so a change to one needs the same change in the other to keep them
        // matching.
        return build({0xF4F6EF, 0xEEF1E8, 0xFAFBF7, 0xFEFEFC, 0xDADFD2, 0xF1E6C8, 0x8A5A00},
                     {0xE0A526, 0x1E1A0C, 0x1C1F1A, 0x585D54, goldAvatar, 0x1E1A0C, none, none});
    case ThemeColor::sage:
        return build({0xEEF1E2, 0xE4E9D3, 0xF6F7EE, 0xFBFCF6, 0xCED6BA, 0xD7E6C1, 0x8F5C05},
                     {none, 0xFFFFFF, 0x1E2419, 0x565E4B, sageAvatar, 0x11170F, none, none});
    case ThemeColor::ocean:
        return build({0xEEF3F5, 0xE4ECF0, 0xF6F9FA, 0xFCFDFD, 0xD2DEE3, 0xD3E5F1, 0x1B68A8},
                     {none, 0xFFFFFF, 0x182128, 0x4F5D66, oceanAvatar, 0xFFFFFF, none, none});
    case ThemeColor::plum:
        return build({0xF4EFF4, 0xEBE3EC, 0xFAF6FA, 0xFEFCFE, 0xDDD0DE, 0xE7D7EC, 0x7B3FA0},
                     {none, 0xFFFFFF, 0x211A26, 0x5F5366, plumAvatar, 0xFFFFFF, none, none});
    case ThemeColor::rose:
        return build({0xF7EFEF, 0xEFE3E3, 0xFBF6F5, 0xFFFCFB, 0xE3D2D2, 0xF3D9DB, 0xAD2E4C},
                     {none, 0xFFFFFF, 0x281C1E, 0x6A5558, roseAvatar, 0xFFFFFF, none, none});
    case ThemeColor::sand:
    // Sand leaves the switch and takes the row below it, which also gives the function a return
    // value on every path. Neutral is listed to complete the switch, but make never passes it.
    case ThemeColor::neutral:
        break;
    }
    return build({0xF5F0E6, 0xEDE6D8, 0xFAF7EF, 0xFEFCF8, 0xDDD3C0, 0xEEDFCB, 0xA04A26},
                 {none, 0xFFFFFF, 0x28221A, 0x675C4D, sandAvatar, 0xFFFFFF, none, none});
}

// Unlike the light rows, every row here sets control. For gold, sage, ocean, plum, rose and sand
// it equals the accent of the light row, so those pairs should be edited together.
ThemePalette dark(ThemeColor color)
{
    switch (color) {
    case ThemeColor::fern:
        return build({0x141814, 0x1A1F1A, 0x1C211C, 0x232923, 0x323932, 0x1F3D27, 0x3CC46A},
                     {none, 0x0E1510, 0xECEFEA, 0xA6ADA4, fernAvatar, 0x0E1510, none, 0x1D7F3E});
    case ThemeColor::mint:
        return build({0x0F1A12, 0x14241A, 0x16241A, 0x1C2D21, 0x2A3F30, 0x14492A, 0x3CC46A},
                     {0x27A551, 0x0F1A12, 0xE8F2EA, 0xA0B2A6, mintAvatar, 0x0F1A12, mintAvatar, 0x12843E});
    case ThemeColor::gold:
        return build({0x141814, 0x1A1F1A, 0x1C211C, 0x232923, 0x323932, 0x3D3218, 0xE0A526},
                     {none, 0x1E1A0C, 0xECEFEA, 0xA6ADA4, goldAvatar, 0x1E1A0C, none, 0x8A5A00});
    case ThemeColor::sage:
        return build({0x11170F, 0x181F15, 0x1A2217, 0x212A1D, 0x303B29, 0x24452B, 0xE0A526},
                     {none, 0x11170F, 0xECF0E5, 0xA3AD97, sageAvatar, 0x11170F, none, 0x8F5C05});
    case ThemeColor::ocean:
        return build({0x0F1519, 0x141C21, 0x172025, 0x1D282E, 0x2B3A42, 0x17384D, 0x5AB0EE},
                     {none, 0x0C1418, 0xE7EEF2, 0xA0AEB6, oceanAvatar, 0xFFFFFF, none, 0x1B68A8});
    case ThemeColor::plum:
        return build({0x15101A, 0x1C1622, 0x1F1825, 0x28202F, 0x3A2E44, 0x3B2750, 0xC79BEA},
                     {none, 0x17101E, 0xEFE9F3, 0xAEA3B6, plumAvatar, 0xFFFFFF, none, 0x7B3FA0});
    case ThemeColor::rose:
        return build({0x1A1113, 0x221719, 0x251A1C, 0x2E2124, 0x423034, 0x4E2530, 0xF08CA0},
                     {none, 0x1F1014, 0xF3E9EA, 0xB8A5A8, roseAvatar, 0xFFFFFF, none, 0xAD2E4C});
    case ThemeColor::sand:
    case ThemeColor::neutral:
        break;
    }
    return build({0x181511, 0x201C16, 0x231E18, 0x2C261E, 0x3E362B, 0x46311F, 0xE8956D},
                 {none, 0x1E130C, 0xF0EBE2, 0xB0A797, sandAvatar, 0xFFFFFF, none, 0xA04A26});
}

} // namespace

// Callers must handle the empty result, since neutral has no palette in either scheme.
std::optional<ThemePalette> ThemePalette::make(bool isDark, ThemeColor color)
{
    if (color == ThemeColor::neutral)
        return std::nullopt;
    return isDark ? dark(color) : light(color);
}
