#pragma once

// ReplyBand: which pieces of a reply lie within the band of it that can come into sight soon,
// worked out from the places the reply's column gave them. A piece is told whether it is in the
// band by its `inBand` property, only when that changes: a long reply works its band out each
// time its column places its pieces (on every change of a streaming reply), and most of the
// pieces in the band stay in it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class ReplyBand : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ReplyBand(QObject *parent = nullptr);

    // The pieces among the children of `column` (the items with an `inBand` property, standing
    // one under the other in the order of its children) that reach from `top` down to `bottom`
    // are in the band, the others not.
    Q_INVOKABLE void update(QQuickItem *column, double top, double bottom);
    // The piece is in the band until it is worked out next (a reply with no band shows all).
    Q_INVOKABLE void add(QQuickItem *piece);

private:
    static void tell(QQuickItem *piece, bool in);

    QList<QPointer<QQuickItem>> m_in;
};
