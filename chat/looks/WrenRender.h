#pragma once

// Drawing a wren: a sprite, body colours, a look, a frame and the appearance become a
// palette, a grid of colour keys, a grid of colours (with lightened edges in dark appearance) and
// finally an RGBA picture; and the status marks. Pure functions, callable from any thread.

#include "chat/looks/PixelWren.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

namespace PixelWren {

using Palette = QHash<quint8, RGB>;
// size × size colour key bytes in row order; 0 is empty.
using KeyGrid = QByteArray;
// Cells in row order; none is transparent.
using ColorGrid = QList<std::optional<RGB>>;

struct Bounds {
    qint64 minX = 0;
    qint64 minY = 0;
    qint64 maxX = 0;
    qint64 maxY = 0;
    bool operator==(const Bounds &) const = default;
};

// A picture: width × height pixels of premultiplied RGBA, 8 bits each, rows without padding.
struct Image {
    int width = 0;
    int height = 0;
    QByteArray rgba;
    bool operator==(const Image &) const = default;
    RGB rgbAt(int x, int y) const;
    quint8 alphaAt(int x, int y) const;
};

// The largest scale a picture is made at.
inline constexpr int maxScale = 64;

// A colour table's text "#rrggbb" (the "#" optional); none for any other text.
std::optional<RGB> parseColor(const QString &text);
// Adds a colour table's entries: the first byte of each key, valid colours only.
void addColors(Palette &palette, const QMap<QString, QString> &table);

double luminance(RGB c);
double contrast(RGB a, RGB b);
// Halves round to even, as the drawing rules ask.
quint8 roundChannel(double value);

Palette palette(const Sprite &sprite, const Body &body, bool dark);
KeyGrid grid(const Sprite &sprite, const ChatLook &look, const Frame *frame);
void stamp(const Rows &rows, qint64 x, qint64 y, qint64 size, KeyGrid &grid);
Bounds paintedBounds(const Sprite &sprite, const ChatLook &look);
ColorGrid colorGrid(const KeyGrid &keys, const Palette &palette);
ColorGrid edgeColors(const KeyGrid &keys, const ColorGrid &colors, const QMap<QString, double> &mix, RGB fallback, qint64 size,
                     double minContrast);
// Moves every row down by dy (up when negative); rows moved in are empty.
KeyGrid shifted(const KeyGrid &keys, qint64 size, qint64 dy);
ColorGrid shifted(const ColorGrid &cells, qint64 size, qint64 dy);
std::optional<Image> makeImage(const ColorGrid &cells, int width, int height, int scale);

// One frame of a wren: the frame number past the last is the last.
std::optional<Image> drawFrame(const Sprite &sprite, const Body &body, const ChatLook &look, State state, qsizetype frame,
                               int scale, bool dark);

// The mark's width (its longest row's bytes) and height (rows); (0, 0) when absent.
QPair<int, int> markSize(const Sprite &sprite, const QString &name);
std::optional<Image> markImage(const Sprite &sprite, const QString &name, int scale);

RGB rgbKey(double red, double green, double blue);
struct Unit {
    double red = 0;
    double green = 0;
    double blue = 0;
};
Unit unit(RGB c);

} // namespace PixelWren
