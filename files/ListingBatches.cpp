/*
 * Collects pieces in a pending list and merges them into the sorted one only when enough have
 * come; finish() merges the rest.
 */
#include "files/ListingBatches.h"

#include <algorithm>
#include <iterator>

void ListingBatches::add(QList<FileItem> items)
{
    if (m_pending.isEmpty())
        m_pending = std::move(items);
    else
        m_pending.append(std::move(items));
    // After a hand of 100 entries, pieces of 40 wait at 40 and 80; the third makes 120, so 220 are
    // handed on.
    if (!m_handed || m_pending.size() >= m_merged.size()) {
        merge();
        m_handed = true;
        if (m_shown)
            m_shown(m_merged);
    }
}

QList<FileItem> ListingBatches::finish()
{
    if (!m_pending.isEmpty()) {
        merge();
        if (m_shown)
            m_shown(m_merged);
    }
    return m_merged;
}

void ListingBatches::merge()
{
    // std::merge below needs both ranges in order, and the pieces were only appended so far.
    sortListing(m_pending);
    if (m_merged.isEmpty()) {
        m_merged = std::move(m_pending);
        m_pending.clear();
        return;
    }
    // A new list, its entries copied from the old one (which the last hand may still share).
    QList<FileItem> merged;
    merged.reserve(m_merged.size() + m_pending.size());
    std::merge(m_merged.cbegin(), m_merged.cend(), std::make_move_iterator(m_pending.begin()),
               std::make_move_iterator(m_pending.end()), std::back_inserter(merged), listingOrder);
    m_merged = std::move(merged);
    m_pending.clear();
}
