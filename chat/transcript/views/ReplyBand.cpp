#include "chat/transcript/views/ReplyBand.h"

#include <QQuickItem>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

const char *const inBandName = "inBand";

bool isPiece(const QQuickItem *item)
{
    return item->metaObject()->indexOfProperty(inBandName) >= 0;
}

} // namespace

ReplyBand::ReplyBand(QObject *parent) : QObject(parent) {}

void ReplyBand::tell(QQuickItem *piece, bool in)
{
    if (piece->property(inBandName).toBool() != in)
        piece->setProperty(inBandName, in);
}

void ReplyBand::add(QQuickItem *piece)
{
    if (!piece || m_in.contains(piece))
        return;
    m_in.append(piece);
    tell(piece, true);
}

void ReplyBand::update(QQuickItem *column, double top, double bottom)
{
    QList<QQuickItem *> pieces;
    if (column) {
        const QList<QQuickItem *> children = column->childItems();
        pieces.reserve(children.size());
        for (QQuickItem *child : children) {
            if (isPiece(child))
                pieces.append(child);
        }
    }
    // The first piece whose bottom reaches the band's top, then on while they begin within it.
    auto at = std::partition_point(pieces.cbegin(), pieces.cend(),
                                   [top](const QQuickItem *piece) { return piece->y() + piece->height() < top; });
    QList<QPointer<QQuickItem>> now;
    for (; at != pieces.cend() && (*at)->y() <= bottom; ++at)
        now.append(*at);
    // (What a piece does when told may have the band worked out again: it is told from copies.)
    const QList<QPointer<QQuickItem>> before = std::exchange(m_in, now);
    for (const QPointer<QQuickItem> &piece : before) {
        if (piece && !now.contains(piece))
            tell(piece, false);
    }
    for (const QPointer<QQuickItem> &piece : now) {
        if (piece)
            tell(piece, true);
    }
}
