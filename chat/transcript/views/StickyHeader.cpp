/*
 * Keeps a header's offset in step with the view that scrolls its card. A changed input, or QML
 * completing the object, makes follow() choose the view and connect the geometry signals afresh;
 * each of these runs place(), which works the offset out and tells of it only when it differs.
 */
#include "chat/transcript/views/StickyHeader.h"

#include "chat/reply/CodeBlockLayout.h"

#include <QQuickItem>

StickyHeader::StickyHeader(QObject *parent) : QObject(parent) {}

void StickyHeader::setBlock(QQuickItem *block)
{
    if (m_block == block)
        return;
    m_block = block;
    follow();
    Q_EMIT inputsChanged();
}

void StickyHeader::setScrollView(QQuickItem *view)
{
    if (m_givenView == view)
        return;
    m_givenView = view;
    follow();
    Q_EMIT inputsChanged();
}

void StickyHeader::componentComplete()
{
    m_complete = true;
    follow();
}

void StickyHeader::follow()
{
    if (!m_complete)
        return;
    // The connections to the former card and view go first, or they would keep running place() and
    // pile up beside the new ones.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_view = m_givenView;
    if (!m_view && m_block) {
        for (QQuickItem *up = m_block->parentItem(); up; up = up->parentItem()) {
            if (up->inherits("QQuickFlickable")) {
                m_view = up;
                break;
            }
        }
    }
    if (m_block && m_view) {
        // The view's content moving, the view or the card changing size, the card moving in its parent.
        m_connections << connect(m_view, SIGNAL(contentYChanged()), this, SLOT(place()))
                      << connect(m_view.data(), &QQuickItem::heightChanged, this, &StickyHeader::place)
                      << connect(m_block.data(), &QQuickItem::heightChanged, this, &StickyHeader::place)
                      << connect(m_block.data(), &QQuickItem::yChanged, this, &StickyHeader::place);
    }
    place();
}

void StickyHeader::place()
{
    // Stays 0 without a card or a view, so a header whose card leaves its view goes back to its
    // place.
    double offset = 0;
    if (m_block && m_view)
        offset = CodeBlockLayout::headerOffset(m_block->height(), m_block->mapToItem(m_view, QPointF()).y());
    if (offset == m_offset)
        return;
    m_offset = offset;
    Q_EMIT offsetChanged();
}
