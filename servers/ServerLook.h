#pragma once

#include "servers/SRGB.h"
#include "servers/Server.h"
#include "servers/ServerSystem.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// How a server is drawn everywhere: its palette (chosen colour, distribution colour, or a stable
// colour of its id), its glyph (chosen, or suggested by its system) and a one-line system summary.
namespace ServerLook {

struct Palette {
    // A gradient palette of three 24-bit colours, lightest first. With `lighterDarkGlyph` the
    // dark-appearance glyph starts from the light stop instead of the middle one.
    Palette(QString id, QString name, const std::array<quint32, 3> &hexStops, bool lighterDarkGlyph);
    // A palette grown from one colour (a custom colour and a few named ones).
    Palette(QString id, QString name, const SRGB &color);

    // A lower-case word for a named palette; the lower-cased colour text for a custom one.
    QString id;
    QString name;
    // The gradient stops, lightest first; opaque sRGB display colours.
    std::array<SRGB, 3> colors;
    SRGB middle;
    SRGB deep;
    // Glyph colour on the window in the light and in the dark appearance.
    SRGB lightGlyph;
    SRGB darkGlyph;
    // Colour of a glyph drawn on the palette's own gradient; absent means white.
    std::optional<SRGB> symbolSRGB;
    // `middle` as an opaque display colour.
    SRGB base;

    bool operator==(const Palette &) const = default;
};

size_t qHash(const Palette &palette, size_t seed = 0) noexcept;

struct Glyph {
    enum class Kind { symbol, logo };
    // A system symbol's name, or a logo picture's name (drawn from "Logos/<name>").
    Kind kind = Kind::symbol;
    QString name;

    static Glyph symbol(QString name) { return Glyph{Kind::symbol, std::move(name)}; }
    static Glyph logo(QString name) { return Glyph{Kind::logo, std::move(name)}; }

    bool operator==(const Glyph &) const = default;
};

size_t qHash(const Glyph &glyph, size_t seed = 0) noexcept;

// The sixteen named palettes, built once.
const QList<Palette> &palettes();
// The palette a server is drawn with: its chosen colour, else its distribution's, else a stable
// gradient palette of its id.
Palette palette(const Server &server);
// A named palette by its id, or a custom one grown from a colour text; absent otherwise.
std::optional<Palette> palette(const QString &id);
// The distinct custom palettes of the servers' own colours, at most eight.
QList<Palette> palettes(const QList<Server> &servers);
std::optional<Palette> distroPalette(const std::optional<ServerSystem> &system);
// 0 to 9: FNV-1a of the id's bytes, stable across runs and devices.
int stableIndex(const Server &server);

Glyph glyph(const Server &server);
Glyph systemGlyph(const std::optional<ServerSystem> &system);
std::optional<QString> cloudLogo(const QString &cloud);
std::optional<QString> distroLogo(const ServerSystem &system);
// The short system name and the cloud, joined by " · "; absent when there is neither.
std::optional<QString> systemSummary(const std::optional<ServerSystem> &system);
// "Ubuntu 24.04.1 LTS" → "Ubuntu 24.04", "Debian GNU/Linux 12 (bookworm)" → "Debian 12".
QString shortSystemName(const QString &name);

} // namespace ServerLook
