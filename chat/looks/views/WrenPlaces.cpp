/*
 * Lets QML call the geometry rules, passing most arguments straight through and turning pairs of
 * numbers into maps with named members. It keeps no state of its own.
 */
#include "chat/looks/views/WrenPlaces.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/WrenStatus.h"

int WrenPlaces::rowDevicePixels(double sidebarScale, double displayScale) const
{
    return WrenGeometry::rowDevicePixels(sidebarScale, displayScale);
}

int WrenPlaces::headerDevicePixels(double displayScale) const
{
    return WrenGeometry::headerDevicePixels(displayScale);
}

int WrenPlaces::peerDevicePixels(double side, double displayScale, int gridSize) const
{
    return WrenGeometry::peerDevicePixels(side, displayScale, gridSize);
}

int WrenPlaces::tileDevicePixels(double displayScale) const
{
    // The grid size is read from the sprite in use at each call, so the result can change with the
    // sprite though the argument does not.
    return WrenGeometry::tileDevicePixels(PixelWren::currentSprite().size, displayScale);
}

int WrenPlaces::bigDevicePixels(double displayScale) const
{
    return WrenGeometry::bigDevicePixels(displayScale);
}

double WrenPlaces::tileSpacing(double width) const
{
    return WrenGeometry::tileSpacing(width);
}

double WrenPlaces::centredTileOffset(int index, int count, double tile, double spacing, double width, double leading,
                                     double trailing) const
{
    return WrenGeometry::centredTileOffset(index, count, tile, spacing, width, leading, trailing);
}

QVariantMap WrenPlaces::slotCircle(int devicePixels, double displayScale) const
{
    // The pair is unpacked into a map so that QML can read its parts by name.
    const auto [x, y] = WrenGeometry::slotCircle(devicePixels, displayScale);
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

QVariantMap WrenPlaces::slotPicture(double w, double h, int devicePixels, double displayScale) const
{
    const auto [x, y] = WrenGeometry::slotPicture(w, h, devicePixels, displayScale);
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

double WrenPlaces::headerSlot(double side, bool badged) const
{
    // A side of 24 gives 24 + 12 + 6 = 42 without a badge and 24 + 0 + 6 = 30 with one.
    return side + (badged ? 0 : 12) + 6;
}

QVariantMap WrenPlaces::headerTitle(double slot, double full, bool centred, double boundsWidth, double titleWidth) const
{
    // Only a position and a width are returned, so the title is given its width with a height of
    // 0.
    const WrenGeometry::HeaderTitle layout{slot, full, centred, true, QSizeF(titleWidth, 0), QSizeF()};
    const auto [x, width] = layout.placeTitle(boundsWidth);
    return {{QStringLiteral("x"), x}, {QStringLiteral("width"), width}};
}
