/*
 * Answers QML's questions about sizes, timings, colours and layouts by translating between its
 * strings and maps and the typed rules of ui/model. A call turns raw text into an enum, hands the
 * decision to a model function and packs the result into a QVariantMap or a plain value. The map
 * keys are what QML reads, so renaming one breaks its readers without a compile error. The object
 * keeps no state, so calls may come in any order. A name that is not recognised gives a default or
 * an empty result, not an error.
 */
#include "ui/Look.h"

#include "ui/SystemColors.h"
#include "ui/model/MacSidebarSize.h"
#include "ui/model/Motion.h"
#include "ui/model/PaneLayout.h"
#include "ui/model/PopoverPlacement.h"
#include "ui/model/ScaledFont.h"
#include "ui/model/SheetChrome.h"
#include "ui/model/ThemedStyles.h"

#include <QFontDatabase>

#include <array>
#include <cmath>
#include <utility>

namespace {

// Raw text that names no theme counts as neutral, so the callers below need no failure path.
ThemeColor theme(const QString &raw)
{
    return ThemeColors::fromRaw(raw).value_or(ThemeColor::neutral);
}

// The names QML may pass to scaledFont(). The length is part of the type, so a new style needs
// both a row and a higher count.
const std::array<std::pair<const char *, TextStyle>, 11> textStyles{{
    {"largeTitle", TextStyle::largeTitle},
    {"title", TextStyle::title},
    {"title2", TextStyle::title2},
    {"title3", TextStyle::title3},
    {"headline", TextStyle::headline},
    {"subheadline", TextStyle::subheadline},
    {"body", TextStyle::body},
    {"callout", TextStyle::callout},
    {"footnote", TextStyle::footnote},
    {"caption", TextStyle::caption},
    {"caption2", TextStyle::caption2},
}};

// Read in both directions by placePopover(), name to edge and edge to name, so each name and each
// edge may appear only once.
const std::array<std::pair<const char *, PopoverEdge>, 4> edges{{
    {"top", PopoverEdge::top},
    {"bottom", PopoverEdge::bottom},
    {"leading", PopoverEdge::leading},
    {"trailing", PopoverEdge::trailing},
}};

} // namespace

Look::Look(QObject *parent) : QObject(parent) {}

double Look::sheetTitleSidePadding() const
{
    return SheetChrome::titleSidePadding;
}

double Look::sheetTitleTopPadding() const
{
    return SheetChrome::titleTopPadding;
}

int Look::springMilliseconds() const
{
    // The model counts in seconds. Rounding matters because a product just under a whole number,
    // such as 349.9999, would be cut to 349 by a plain int conversion; lround gives 350.
    return int(std::lround(PaneLayouts::springResponse * 1000));
}

int Look::disclosureMilliseconds() const
{
    return int(std::lround(Motion::disclosureResponse * 1000));
}

int Look::capsuleFadeMilliseconds() const
{
    return int(std::lround(Motion::capsuleHoverFade * 1000));
}

int Look::pulseFrameMilliseconds() const
{
    return int(std::lround(Motion::pulseFrameInterval * 1000));
}

QVariantMap Look::pulse(double seconds, bool reduceMotion, bool screenshotMode) const
{
    // Screenshot mode ignores the clock, so the picture is the same whenever it is taken. Reduced
    // motion is passed on for the scale only; the opacity follows the phase either way.
    const double phase = screenshotMode ? 1.0 : Motion::pulsePhase(seconds);
    return {{QStringLiteral("opacity"), Motion::pulseOpacity(phase)},
            {QStringLiteral("scale"), Motion::pulseScale(phase, reduceMotion)}};
}

QString Look::fixedFontFamily() const
{
    // Only the family is passed on; the system font's size is dropped and has to come from
    // elsewhere.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QColor Look::destructiveColor() const
{
    return SystemColors::fromRgb(ThemedStyles::destructiveColor);
}

QVariantMap Look::sheetFrame(double width, double minimumHeight, double stackWidth, double stackHeight, bool fillsHeight,
                             double maximumHeight) const
{
    // Zero, the default argument, and negative values become infinity, so the frame rule needs no
    // special case for an unbounded sheet: 600 is passed as 600, 0 as infinity.
    const auto f = SheetChrome::frame(width, minimumHeight, stackWidth, stackHeight, fillsHeight,
                                      maximumHeight > 0 ? maximumHeight : std::numeric_limits<double>::infinity());
    return {{QStringLiteral("width"), f.width},           {QStringLiteral("height"), f.height},
            {QStringLiteral("stackX"), f.stackX},         {QStringLiteral("stackY"), f.stackY},
            {QStringLiteral("stackWidth"), f.stackWidth}, {QStringLiteral("stackHeight"), f.stackHeight}};
}

QVariantMap Look::placePopover(const QRectF &anchor, const QSizeF &size, const QRectF &bounds, const QString &preferredEdge,
                               double gap) const
{
    // Stays in force when the text matches no name in the table.
    PopoverEdge preferred = PopoverEdge::bottom;
    for (const auto &[name, edge] : edges)
        if (preferredEdge == QLatin1String(name))
            preferred = edge;
    // The leading :: is needed: inside this method the plain name finds the member, which hides
    // the free function of the same name.
    const PopoverPlacement placement = ::placePopover(anchor, size, bounds, preferred, gap);
    QString edgeName;
    // The edge reported is the one in the placement, not the one asked for, so QML should go by
    // this value when the side matters.
    for (const auto &[name, edge] : edges)
        if (edge == placement.edge)
            edgeName = QString::fromLatin1(name);
    return {{QStringLiteral("x"), placement.position.x()},
            {QStringLiteral("y"), placement.position.y()},
            {QStringLiteral("edge"), edgeName}};
}

QVariantMap Look::primaryButton(const QString &themeRaw, bool dark, bool destructive, bool windowActive, bool isDefault) const
{
    const PrimaryButtonLook look = ThemedStyles::primaryButton(theme(themeRaw), dark, destructive, windowActive, isDefault);
    // Without a theme the tint is an invalid QColor, so a reader has to check `themed` before
    // using it.
    return {{QStringLiteral("themed"), look.themed},
            {QStringLiteral("tint"), look.themed ? SystemColors::fromRgb(look.tint) : QColor()},
            {QStringLiteral("labelOnAccent"), look.labelOnAccent},
            {QStringLiteral("returnShortcut"), look.returnShortcut}};
}

bool Look::confirmUsesPrimaryStyle(const QString &themeRaw) const
{
    return ThemedStyles::confirmUsesPrimaryStyle(theme(themeRaw));
}

QVariantMap Look::scaledFont(const QString &style, double scale) const
{
    // An unknown style name is sized as body text.
    TextStyle textStyle = TextStyle::body;
    for (const auto &[name, value] : textStyles)
        if (style == QLatin1String(name))
            textStyle = value;
    const ScaledFont font = ::scaledFont(textStyle, scale);
    // The point size is handed over unchanged as a pixel size: a result of 13 points becomes 13
    // pixels. `styleFont` tells only whether the font carries a style, not which one.
    return {{QStringLiteral("pixelSize"), font.pointSize},
            {QStringLiteral("semibold"), font.semibold},
            {QStringLiteral("styleFont"), font.style.has_value()}};
}

double Look::sidebarScaled(double base, double scale) const
{
    return MacSidebarSizes::scaled(base, scale);
}

QString Look::paneLayoutTitle(const QString &layout) const
{
    const auto value = PaneLayouts::fromRaw(layout);
    // Text that names no layout gives an empty title; the shortcut below does the same.
    return value ? PaneLayouts::title(*value) : QString();
}

QString Look::paneLayoutShortcut(const QString &layout) const
{
    const auto value = PaneLayouts::fromRaw(layout);
    return value ? PaneLayouts::shortcutKey(*value) : QString();
}

QStringList Look::paneLayoutOthers(const QString &layout) const
{
    QStringList out;
    // An unknown layout leaves the list empty instead of offering every layout.
    if (const auto value = PaneLayouts::fromRaw(layout))
        for (PaneLayout other : PaneLayouts::others(*value))
            out.append(PaneLayouts::rawValue(other));
    return out;
}

QString Look::currentPaneLayout(bool paneShown, const QString &presetText) const
{
    // A preset that cannot be parsed is passed on as an empty optional, so PaneLayouts::current
    // decides what is shown without one.
    return PaneLayouts::rawValue(PaneLayouts::current(paneShown, PaneLayouts::fromRaw(presetText)));
}
