#pragma once

// What a chat's wren tells: its pose and its one status mark, from the chat's record and its
// server's connection, and the words that stand for them; the device-wide icon style; the
// per-chat animation phase; and the sizes and offsets of wrens in their places.

#include "chat/looks/PixelWren.h"
#include "connection/wire/SessionInfo.h"

#include <QSizeF>
#include <QString>

#include <optional>

class Defaults;
class ServerConnection;

struct WrenStatus {
    enum class Mark { needsYou, failed, unread, asleep };

    PixelWren::State state = PixelWren::State::idle;
    bool failed = false;
    bool unread = false;
    bool operator==(const WrenStatus &) const = default;

    static WrenStatus from(const SessionInfo &info, bool sleeps);
    std::optional<Mark> mark() const;
    // The mark the chat header shows: never unread.
    std::optional<Mark> headerMark() const;
    // "Working, Unread" and the like; empty for an idle chat with nothing to say.
    QString spokenText() const;
};

// "needs_you", "failed", "unread", "asleep", or "" for none.
QString markName(std::optional<WrenStatus::Mark> mark);

// The chat sleeps: its server's link failed or has no daemon, or the chat is archived.
bool wrenSleeps(const ServerConnection &connection, const QString &chatID);

// Where a wren is shown; it does not change the drawing.
enum class WrenRole { foot, header, other };

enum class ChatIconStyle { wrens, plain };
// The stored "chatIcons": "plain", else wrens.
ChatIconStyle storedChatIconStyle(const Defaults &defaults);

// The chat's phase in seconds, 0 to 3.999: FNV-1a of its id's bytes modulo 4000, in milliseconds.
double wrenPhaseOffset(const QString &chatID);

namespace WrenGeometry {
// Device pixels per sprite pixel in a sidebar row, and in the chat header and foot.
int rowDevicePixels(double sidebarScale, double displayScale);
int headerDevicePixels(double displayScale);
// A connected chat's wren: without a side (0), the display scale times 1.5 rounded down; with one,
// the side's device pixels over the grid, rounded; at least 1.
int peerDevicePixels(double side, double displayScale, qint64 gridSize);
// How far a chat wren is moved down, in points, to centre its painted rows in whole device pixels.
double centringOffset(qint64 size, qint64 top, qint64 bottom, int devicePixels, double displayScale);
// A slot's glyph: the top-left corner of a 7-point circle, or of a w × h mark picture, in points.
QPair<double, double> slotCircle(int devicePixels, double displayScale);
QPair<double, double> slotPicture(double w, double h, int devicePixels, double displayScale);
// The look sheet's tiles: device pixels so a tile is at most 72 points.
int tileDevicePixels(qint64 size, double displayScale);
int bigDevicePixels(double displayScale);
// The spacing of a look row's tiles for its width.
double tileSpacing(double width);
// Where a look row of `count` tiles (each `tile` wide, `spacing` apart) scrolls to so that tile
// `index` stands in its middle: the row's content position, kept where the row can scroll, so that
// the first tile keeps the row's leading margin and the last its trailing one.
double centredTileOffset(int index, int count, double tile, double spacing, double width, double leading, double trailing);

// The header's title beside its wren: the slot reserved before the title (the full slot while the
// wren shows, else 0), whether the title is centred, and the title's and wren's ideal sizes.
struct HeaderTitle {
    double slot = 0;
    double full = 0;
    bool centred = false;
    bool hasWren = true;
    QSizeF title;
    QSizeF wren;

    // The size the two need for a proposed width (none: unlimited).
    QSizeF size(std::optional<double> proposedWidth) const;
    // The title's x and width within bounds of that width; the wren sits at the leading edge.
    QPair<double, double> placeTitle(double boundsWidth) const;
};
} // namespace WrenGeometry
