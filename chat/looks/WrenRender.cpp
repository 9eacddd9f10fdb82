/*
 * Turns a sprite, a body colour pair and a look into RGBA pixels. drawFrame runs the whole path:
 * grid() stamps the parts into a square of key bytes, colorGrid() looks each key up in the
 * palette, edgeColors() may recolour some cells for dark appearance, and makeImage() enlarges the
 * cells into pixels. Grids are stored row by row, cell (x, y) at y * size + x; a zero key or an
 * empty colour means nothing is painted there. Marks take a shorter path through markImage, with
 * the sprite's own colours only.
 */
#include "chat/looks/WrenRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace PixelWren {

// The caller must keep x and y inside the image; nothing is checked here. Pixels take four bytes,
// row by row: in an image 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
RGB Image::rgbAt(int x, int y) const
{
    const qsizetype i = (qsizetype(y) * width + x) * 4;
    return RGB{quint8(rgba.at(i)), quint8(rgba.at(i + 1)), quint8(rgba.at(i + 2))};
}

quint8 Image::alphaAt(int x, int y) const
{
    return quint8(rgba.at((qsizetype(y) * width + x) * 4 + 3));
}

// So 70.5 becomes 70 and 71.5 becomes 72. The clamp comes before the cast, which would be
// undefined for a value far outside a byte.
quint8 roundChannel(double value)
{
    // The default rounding mode rounds halves to even.
    return quint8(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

// The leading "#" is optional, and short forms such as "#fff" are refused. A character outside
// ASCII is tested as 'g', which is no hex digit, so isxdigit gets only values it is defined for
// and the text is refused.
std::optional<RGB> parseColor(const QString &text)
{
    QString hex = text;
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() != 6)
        return std::nullopt;
    // Six hexadecimal digits exactly: the number reader would also take a sign.
    for (const QChar c : hex)
        if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g'))
            return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Each cast keeps the lowest eight bits: 1E1C1A gives 30, 28, 26.
    return RGB{quint8(value >> 16), quint8(value >> 8), quint8(value)};
}

// Only the first UTF-8 byte of a key counts, as grids hold one byte per cell. An entry replaces an
// earlier colour for its key, but an unreadable colour leaves the earlier one in place.
void addColors(Palette &palette, const QMap<QString, QString> &table)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (key.isEmpty())
            continue;
        if (const auto color = parseColor(it.value()))
            palette.insert(quint8(key.at(0)), *color);
    }
}

namespace {

// Undoes the sRGB transfer curve, because luminance has to be summed in linear light.
double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

quint8 keyByte(char c)
{
    return quint8(c);
}

} // namespace

double luminance(RGB c)
{
    return 0.2126 * linear(c.red / 255.0) + 0.7152 * linear(c.green / 255.0) + 0.0722 * linear(c.blue / 255.0);
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black and white, and the added 0.05 keeps the divisor above zero.
double contrast(RGB a, RGB b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The order of the steps decides who wins: the sprite's colours first, then the keys taken from
// the body, then the dark colours, which may replace either. Key 'e' comes last because it depends
// on the final 'k' and 'w', so an 'e' in the sprite's tables has no effect.
Palette palette(const Sprite &sprite, const Body &body, bool dark)
{
    Palette p;
    addColors(p, sprite.colors);
    p.insert(keyByte('o'), body.deep);
    p.insert(keyByte('O'), body.deep);
    p.insert(keyByte('m'), body.mid);
    // 89.25 is 0.35 * 255, so this is the mid colour mixed with 35% white: a channel of 100
    // becomes 154.
    p.insert(keyByte('h'),
             RGB{roundChannel(0.65 * body.mid.red + 89.25), roundChannel(0.65 * body.mid.green + 89.25),
                 roundChannel(0.65 * body.mid.blue + 89.25)});
    p.insert(keyByte('s'),
             RGB{roundChannel(0.5 * body.deep.red + 0.5 * body.mid.red),
                 roundChannel(0.5 * body.deep.green + 0.5 * body.mid.green),
                 roundChannel(0.5 * body.deep.blue + 0.5 * body.mid.blue)});
    if (dark && sprite.dark && sprite.dark->colors)
        addColors(p, *sprite.dark->colors);
    const RGB k = p.value(keyByte('k'), RGB{30, 28, 26});
    // When 'k' would hardly stand out against the body's mid colour, 'e' takes the colour of 'w'
    // instead.
    if (contrast(body.mid, k) < 1.5)
        p.insert(keyByte('e'), p.value(keyByte('w'), RGB{255, 255, 255}));
    else
        p.insert(keyByte('e'), k);
    return p;
}

// A "." leaves whatever was stamped before, and other bytes replace it. Parts may hang over any
// side: at x = -2 the first two bytes of each row are dropped.
void stamp(const Rows &rows, qint64 x, qint64 y, qint64 size, KeyGrid &grid)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const qint64 row = y + r;
        if (row < 0 || row >= size)
            continue;
        const QByteArray &bytes = rows.at(r);
        for (qsizetype j = 0; j < bytes.size(); ++j) {
            const qint64 column = x + j;
            if (bytes.at(j) == '.' || column < 0 || column >= size)
                continue;
            grid[qsizetype(row * size + column)] = bytes.at(j);
        }
    }
}

KeyGrid shifted(const KeyGrid &keys, qint64 size, qint64 dy)
{
    if (dy == 0)
        return keys;
    // Writes to a fresh grid, so no source row is overwritten before it is read. A positive dy
    // moves down: with size 24 and dy 2, row 0 lands in row 2, rows 22 and 23 are lost, and rows 0
    // and 1 stay empty.
    KeyGrid out(keys.size(), '\0');
    for (qint64 r = 0; r < size; ++r) {
        const qint64 to = r + dy;
        if (to < 0 || to >= size)
            continue;
        for (qint64 c = 0; c < size; ++c)
            out[qsizetype(to * size + c)] = keys.at(qsizetype(r * size + c));
    }
    return out;
}

ColorGrid shifted(const ColorGrid &cells, qint64 size, qint64 dy)
{
    if (dy == 0)
        return cells;
    ColorGrid out(cells.size());
    for (qint64 r = 0; r < size; ++r) {
        const qint64 to = r + dy;
        if (to < 0 || to >= size)
            continue;
        for (qint64 c = 0; c < size; ++c)
            out[qsizetype(to * size + c)] = cells.at(qsizetype(r * size + c));
    }
    return out;
}

// Later parts cover earlier ones: tail, body, the frame's layers, then accessories in draw order.
// A null frame means the default tail pose, no extra layers and no shift, which is how
// paintedBounds calls it.
KeyGrid grid(const Sprite &sprite, const ChatLook &look, const Frame *frame)
{
    const qint64 size = sprite.size;
    KeyGrid keys(qsizetype(size * size), '\0');
    const Rows *body = &sprite.base;
    if (sprite.tail) {
        const QString pose = frame && frame->tail ? *frame->tail : sprite.tail->defaultPose;
        auto it = sprite.tail->poses.constFind(pose);
        // A pose name the sprite lacks falls back to the default pose; if that is missing too, no
        // tail is stamped.
        if (it == sprite.tail->poses.cend())
            it = sprite.tail->poses.constFind(sprite.tail->defaultPose);
        if (it != sprite.tail->poses.cend())
            stamp(it->rows, it->x, it->y, size, keys);
        // With a tail, its own body rows take the place of base, which is then not drawn at all.
        body = &sprite.tail->body;
    }
    // The body sits at the origin, so limiting both loops to size is all the clipping it needs.
    for (qsizetype r = 0; r < std::min<qsizetype>(body->size(), size); ++r) {
        const QByteArray &row = body->at(r);
        for (qsizetype j = 0; j < std::min<qsizetype>(row.size(), size); ++j)
            if (row.at(j) != '.')
                keys[qsizetype(r * size + j)] = row.at(j);
    }
    if (frame && frame->layers)
        for (const QString &name : *frame->layers) {
            const auto it = sprite.layers.constFind(name);
            if (it != sprite.layers.cend())
                stamp(it->rows, it->x, it->y, size, keys);
        }
    // A look entry whose group is not in the draw order is not drawn. Unknown groups and items are
    // skipped as well, so the look need not go through knownChoices first.
    for (const QString &group : sprite.drawOrder) {
        const auto chosen = look.constFind(group);
        if (chosen == look.cend())
            continue;
        const auto items = sprite.accessories.constFind(group);
        if (items == sprite.accessories.cend())
            continue;
        const auto item = items->constFind(*chosen);
        if (item != items->cend())
            stamp(item->rows, item->x, item->y, size, keys);
    }
    if (frame && frame->dy && *frame->dy != 0)
        keys = shifted(keys, size, *frame->dy);
    return keys;
}

// The bounds include their last row and column, and accessories count as painted. A blank picture
// gives the whole grid, 0 to 23 for size 24, so callers still get an area.
Bounds paintedBounds(const Sprite &sprite, const ChatLook &look)
{
    const qint64 size = sprite.size;
    const KeyGrid keys = grid(sprite, look, nullptr);
    std::optional<Bounds> found;
    for (qint64 y = 0; y < size; ++y)
        for (qint64 x = 0; x < size; ++x) {
            if (keys.at(qsizetype(y * size + x)) == '\0')
                continue;
            if (!found)
                found = Bounds{x, y, x, y};
            found->minX = std::min(found->minX, x);
            found->minY = std::min(found->minY, y);
            found->maxX = std::max(found->maxX, x);
            found->maxY = std::max(found->maxY, y);
        }
    return found.value_or(Bounds{0, 0, size - 1, size - 1});
}

// A key without a palette entry leaves its cell empty, and so transparent.
ColorGrid colorGrid(const KeyGrid &keys, const Palette &palette)
{
    ColorGrid cells(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const quint8 key = quint8(keys.at(i));
        if (key == 0)
            continue;
        const auto it = palette.constFind(key);
        if (it != palette.cend())
            cells[i] = *it;
    }
    return cells;
}

// Recolours each cell whose key is in mix: it averages the painted side neighbours whose keys are
// not in mix, then blends that average towards white by the key's amount. Without such neighbours
// it starts from the fallback colour.
ColorGrid edgeColors(const KeyGrid &keys, const ColorGrid &colors, const QMap<QString, double> &mix, RGB fallback, qint64 size,
                     double minContrast)
{
    QHash<quint8, double> amounts;
    for (auto it = mix.begin(); it != mix.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        if (!key.isEmpty())
            amounts.insert(quint8(key.at(0)), std::clamp(it.value(), 0.0, 1.0));
    }
    // Grids smaller than size by size come back unchanged, since the loops below index the whole
    // square.
    if (size == 0 || keys.size() < size * size || colors.size() < size * size)
        return colors;
    ColorGrid out = colors;
    const auto lit = [](RGB base, double f) {
        return RGB{roundChannel((1 - f) * base.red + f * 255), roundChannel((1 - f) * base.green + f * 255),
                   roundChannel((1 - f) * base.blue + f * 255)};
    };
    const auto againstBlack = [](RGB c) { return (luminance(c) + 0.05) / 0.05; };
    for (qint64 y = 0; y < size; ++y)
        for (qint64 x = 0; x < size; ++x) {
            const qsizetype i = qsizetype(y * size + x);
            const auto amount = amounts.constFind(quint8(keys.at(i)));
            if (keys.at(i) == '\0' || amount == amounts.cend())
                continue;
            double f = *amount;
            int count = 0;
            int sum[3] = {0, 0, 0};
            const qint64 around[4][2] = {{x, y + 1}, {x + 1, y}, {x, y - 1}, {x - 1, y}};
            for (const auto &n : around) {
                if (n[0] < 0 || n[0] >= size || n[1] < 0 || n[1] >= size)
                    continue;
                const qsizetype j = qsizetype(n[1] * size + n[0]);
                const quint8 key = quint8(keys.at(j));
                // Neighbours are read from colors, not from out, and cells with a key in mix are
                // left out, so the result does not depend on the order in which cells are visited.
                if (key == 0 || amounts.contains(key) || !colors.at(j))
                    continue;
                ++count;
                sum[0] += colors.at(j)->red;
                sum[1] += colors.at(j)->green;
                sum[2] += colors.at(j)->blue;
            }
            const RGB base = count == 0 ? fallback
                                        : RGB{roundChannel(double(sum[0]) / count), roundChannel(double(sum[1]) / count),
                                              roundChannel(double(sum[2]) / count)};
            RGB color = lit(base, f);
            // Raises the white share in steps of 0.05 until the colour stands out enough against
            // black. A black base with amount 0 and a minimum of 1.5 stops at 0.2, grey 51, with a
            // ratio of about 1.66. The test f < 1 ends the loop at pure white.
            while (againstBlack(color) < minContrast && f < 1) {
                f = std::min(1.0, f + 0.05);
                color = lit(base, f);
            }
            out[i] = color;
        }
    return out;
}

std::optional<Image> makeImage(const ColorGrid &cells, int width, int height, int scale)
{
    if (scale < 2)
        scale = 1;
    // Everything is checked before memory is taken: the cells must cover width by height, and the
    // pixels may take at most 64 MiB, the size of a 4096 by 4096 image.
    if (width < 0 || height < 0 || scale > maxScale || qsizetype(width) * height > cells.size()
        || qint64(width) * height * scale * scale * 4 > qint64(64) * 1024 * 1024)
        return std::nullopt;
    Image image;
    image.width = width * scale;
    image.height = height * scale;
    // Filled with zeros, so the cells skipped below end up transparent.
    image.rgba = QByteArray(qsizetype(image.width) * image.height * 4, '\0');
    char *data = image.rgba.data();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const auto &cell = cells.at(qsizetype(row) * width + column);
            if (!cell)
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                char *p = data + (qsizetype(row * scale + dy) * image.width + column * scale) * 4;
                for (int dx = 0; dx < scale; ++dx, p += 4) {
                    p[0] = char(cell->red);
                    p[1] = char(cell->green);
                    p[2] = char(cell->blue);
                    p[3] = char(255);
                }
            }
        }
    return image;
}

std::optional<Image> drawFrame(const Sprite &sprite, const Body &body, const ChatLook &look, State state, qsizetype frame,
                               int scale, bool dark)
{
    const QList<Frame> frames = sprite.frames(state);
    // A frame index out of range shows the first or last frame.
    Frame chosen = frames.at(std::clamp<qsizetype>(frame, 0, frames.size() - 1));
    const qint64 dy = chosen.dy.value_or(0);
    // The shift is taken off the frame and applied to the finished colours. Were grid() to shift
    // the keys, cells pushed out of the picture would be gone before edgeColors could average them
    // as neighbours.
    chosen.dy.reset();
    const Palette colors = palette(sprite, body, dark);
    const KeyGrid keys = grid(sprite, look, &chosen);
    ColorGrid cells = colorGrid(keys, colors);
    if (dark && sprite.dark && sprite.dark->edge)
        cells = edgeColors(keys, cells, sprite.dark->edge->mix, body.mid, sprite.size, sprite.dark->edge->minContrast);
    cells = shifted(cells, sprite.size, dy);
    return makeImage(cells, int(sprite.size), int(sprite.size), scale);
}

// The width is that of the longest row. An unknown mark gives 0 by 0.
QPair<int, int> markSize(const Sprite &sprite, const QString &name)
{
    const auto it = sprite.marks.constFind(name);
    if (it == sprite.marks.cend())
        return {0, 0};
    qsizetype width = 0;
    for (const QByteArray &row : *it)
        width = std::max(width, row.size());
    return {int(width), int(it->size())};
}

std::optional<Image> markImage(const Sprite &sprite, const QString &name, int scale)
{
    const auto [width, height] = markSize(sprite, name);
    // Decoding lets a mark have up to 4096 rows of 4096 bytes, so its area is capped here at 128 *
    // 128 = 16384 cells.
    if (width == 0 || qint64(width) * height > maxSize * maxSize)
        return std::nullopt;
    const Rows &rows = sprite.marks.value(name);
    Palette colors;
    addColors(colors, sprite.colors);
    ColorGrid cells(qsizetype(width) * height);
    // Rows shorter than the widest one leave the cells to their right transparent.
    for (int r = 0; r < height; ++r)
        for (int j = 0; j < rows.at(r).size(); ++j) {
            const char byte = rows.at(r).at(j);
            const auto it = colors.constFind(quint8(byte));
            if (byte != '.' && it != colors.cend())
                cells[qsizetype(r) * width + j] = *it;
        }
    return makeImage(cells, width, height, scale);
}

// Takes fractions from 0 to 1; values outside are clamped, and an infinity or NaN counts as 0. A
// half gives 127.5, which rounds to 128.
RGB rgbKey(double red, double green, double blue)
{
    const auto channel = [](double c) { return roundChannel(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * 255); };
    return RGB{channel(red), channel(green), channel(blue)};
}

// The reverse of rgbKey: passing these fractions back to it gives the same three bytes.
Unit unit(RGB c)
{
    return Unit{std::clamp(c.red / 255.0, 0.0, 1.0), std::clamp(c.green / 255.0, 0.0, 1.0), std::clamp(c.blue / 255.0, 0.0, 1.0)};
}

} // namespace PixelWren
