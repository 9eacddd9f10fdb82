#pragma once

// The sizes and spots of wrens in their places, for the views (the rules are WrenGeometry's).

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

class WrenPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE int rowDevicePixels(double sidebarScale, double displayScale) const;
    Q_INVOKABLE int headerDevicePixels(double displayScale) const;
    Q_INVOKABLE int peerDevicePixels(double side, double displayScale, int gridSize) const;
    Q_INVOKABLE int tileDevicePixels(double displayScale) const;
    Q_INVOKABLE int bigDevicePixels(double displayScale) const;
    Q_INVOKABLE double tileSpacing(double width) const;
    // A look row's content position with tile `index` in its middle (WrenGeometry's rule).
    Q_INVOKABLE double centredTileOffset(int index, int count, double tile, double spacing, double width, double leading,
                                         double trailing) const;
    // A slot glyph's top-left corner: {x, y} in points.
    Q_INVOKABLE QVariantMap slotCircle(int devicePixels, double displayScale) const;
    Q_INVOKABLE QVariantMap slotPicture(double w, double h, int devicePixels, double displayScale) const;
    // The header's slot before the title: the wren's side, the status slot unless badged, 6 points.
    Q_INVOKABLE double headerSlot(double side, bool badged) const;
    // The header title's {x, width} in bounds of a width, clear of the wren's slot.
    Q_INVOKABLE QVariantMap headerTitle(double slot, double full, bool centred, double boundsWidth, double titleWidth) const;
};
