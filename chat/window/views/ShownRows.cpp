/*
 * Presents the tail of a source model as a list of its own, hiding the rows before a movable first
 * row. The source announces inserts and removals in pairs: the first signal works out which shown
 * rows are affected and begins the change here, the second updates the count and ends it, with the
 * pending count carried between them. Reads, writes and flags go to the source with the row offset
 * added.
 */
#include "chat/window/views/ShownRows.h"

#include "chat/transcript/TranscriptRowList.h"

#include <algorithm>

// The list is always the source's rows [firstShown, end): rows that the source inserts or removes
// before the first shown row therefore change which rows open the list, and come or go at its
// front, whatever order the source and the first shown row are told in.

ShownRows::ShownRows(QObject *parent) : QAbstractListModel(parent) {}

void ShownRows::setSourceModel(QAbstractItemModel *source)
{
    if (m_source == source)
        return;
    // The swap is one reset, so views drop every index into the old source before the new count
    // applies.
    beginResetModel();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this](const QModelIndex &, int first, int last) { sourceAboutToInsert(first, last); });
        m_connections << connect(source, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex &, int first, int last) { sourceInserted(first, last); });
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 [this](const QModelIndex &, int first, int last) { sourceAboutToRemove(first, last); });
        m_connections << connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { sourceRemoved(); });
        m_connections << connect(source, &QAbstractItemModel::dataChanged, this, &ShownRows::sourceChanged);
        // What the source does wholesale (and moves, which the chat's rows never make) the list
        // takes as a reset.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            m_count = shownOf(m_source->rowCount());
            endResetModel();
        };
        m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, end);
        m_connections << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        m_connections << connect(source, &QAbstractItemModel::layoutChanged, this, end);
        m_connections << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        m_connections << connect(source, &QAbstractItemModel::rowsMoved, this, end);
    }
    m_count = source ? shownOf(source->rowCount()) : 0;
    endResetModel();
}

// Clamped at zero because the first shown row may lie past the source's end: 3 source rows with a
// first shown row of 5 give 0.
int ShownRows::shownOf(int sourceRows) const
{
    return std::max(0, sourceRows - m_firstShown);
}

void ShownRows::setFirstShown(int value)
{
    value = std::max(0, value);
    if (m_firstShown == value)
        return;
    const int total = m_source ? m_source->rowCount() : 0;
    const int before = m_count;
    const int after = std::max(0, total - value);
    // Moving the first shown row from 4 to 1 over 10 source rows takes the count from 6 to 9, so
    // rows 0 to 2 are inserted at the front.
    if (after > before) {
        beginInsertRows({}, 0, after - before - 1);
        m_firstShown = value;
        m_count = after;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, 0, before - after - 1);
        m_firstShown = value;
        m_count = after;
        endRemoveRows();
    } else {
        m_firstShown = value;
    }
    Q_EMIT firstShownChanged();
}

void ShownRows::sourceAboutToInsert(int first, int last)
{
    const int total = m_source->rowCount();
    m_pendingAt = first >= m_firstShown ? first - m_firstShown : 0;
    // The source still has its old row count here. With 10 rows and 4 hidden, inserting 2 at
    // source row 0 gives 8 - 6 = 2 new rows at the front: the old source rows 2 and 3, pushed into
    // view.
    m_pendingCount = shownOf(total + last - first + 1) - m_count;
    if (m_pendingCount > 0)
        beginInsertRows({}, m_pendingAt, m_pendingAt + m_pendingCount - 1);
}

void ShownRows::sourceInserted(int, int)
{
    // Nothing was begun when the insert left the shown count unchanged, and endInsertRows must not
    // run without its begin.
    if (m_pendingCount <= 0)
        return;
    m_count += m_pendingCount;
    m_pendingCount = 0;
    endInsertRows();
}

void ShownRows::sourceAboutToRemove(int first, int last)
{
    const int total = m_source->rowCount();
    const int gone = last - first + 1;
    if (first >= m_firstShown) {
        m_pendingAt = first - m_firstShown;
        m_pendingCount = gone;
    } else {
        m_pendingAt = 0;
        // With 10 rows and 4 hidden, removing source rows 2 to 5 leaves 6, so the shown count
        // falls from 6 to 2 and four rows leave the front.
        m_pendingCount = m_count - shownOf(total - gone);
    }
    if (m_pendingCount > 0)
        beginRemoveRows({}, m_pendingAt, m_pendingAt + m_pendingCount - 1);
}

void ShownRows::sourceRemoved()
{
    if (m_pendingCount <= 0)
        return;
    m_count -= m_pendingCount;
    m_pendingCount = 0;
    endRemoveRows();
}

void ShownRows::sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    const int first = std::max(topLeft.row(), m_firstShown) - m_firstShown;
    // With 4 rows hidden, a change to source rows 2 to 5 becomes shown rows 0 to 1; one wholly
    // among the hidden rows ends below zero and is dropped.
    const int last = std::min(bottomRight.row() - m_firstShown, m_count - 1);
    if (first > last)
        return;
    Q_EMIT dataChanged(index(first), index(last), roles);
}

QModelIndex ShownRows::toSource(const QModelIndex &index) const
{
    if (!m_source || !index.isValid() || index.model() != this || index.row() >= m_count)
        return {};
    return m_source->index(index.row() + m_firstShown, 0);
}

int ShownRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant ShownRows::data(const QModelIndex &index, int role) const
{
    const QModelIndex source = toSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}

bool ShownRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex source = toSource(index);
    return source.isValid() && m_source->setData(source, value, role);
}

Qt::ItemFlags ShownRows::flags(const QModelIndex &index) const
{
    const QModelIndex source = toSource(index);
    return source.isValid() ? source.flags() : Qt::NoItemFlags;
}

QHash<int, QByteArray> ShownRows::roleNames() const
{
    return m_source ? m_source->roleNames() : QAbstractListModel::roleNames();
}

int ShownRows::indexOf(const QString &rowID) const
{
    const auto *rows = qobject_cast<const TranscriptRowList *>(m_source.data());
    if (!rows)
        return -1;
    // The rows asked for are the shown ones, mostly near the top: the search starts there.
    const int row = rows->indexOf(rowID, m_firstShown) - m_firstShown;
    // A hidden row gives a negative number here, as does a source result of -1, and both come back
    // as -1.
    return row >= 0 && row < m_count ? row : -1;
}
