/*
 * Gives transcript rows their ids, hashes and copy-on-write editing, with a row being either a
 * lone item or a work stretch.
 */
#include "chat/session/TranscriptRow.h"

QString WorkStretch::id() const
{
    return items.isEmpty() ? QStringLiteral("work") : items.first().id();
}

QString TranscriptRow::id() const
{
    if (const auto *item = itemValue())
        return item->id();
    return stretch()->id();
}

WorkStretch *TranscriptRow::stretch()
{
    if (!isWork())
        return nullptr;
    // A count other than one means another row shares this record, so this row switches to its own
    // copy and the others keep the old stretch.
    if (m_value.m_box->refs.load(std::memory_order_acquire) != 1)
        *this = work(WorkStretch(box()->value));
    return &static_cast<StretchBox *>(m_value.m_box)->value;
}

size_t qHash(const WorkStretch &stretch, size_t seed) noexcept
{
    seed = qHash(stretch.items.size(), seed);
    for (const auto &item : stretch.items)
        seed = qHash(item, seed);
    return seed;
}

size_t qHash(const TranscriptRow &row, size_t seed) noexcept
{
    seed = qHash(row.isWork(), seed);
    if (const auto *item = row.itemValue())
        return qHash(*item, seed);
    return qHash(*row.stretch(), seed);
}
