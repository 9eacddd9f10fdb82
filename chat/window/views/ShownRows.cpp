#include "chat/window/views/ShownRows.h"

#include "chat/transcript/TranscriptRowList.h"

ShownRows::ShownRows(QObject *parent) : QSortFilterProxyModel(parent) {}

void ShownRows::setFirstShown(int value)
{
    if (m_firstShown == value)
        return;
    m_firstShown = value;
    invalidateRowsFilter();
    Q_EMIT firstShownChanged();
}

int ShownRows::indexOf(const QString &rowID) const
{
    const auto *rows = qobject_cast<const TranscriptRowList *>(sourceModel());
    if (!rows)
        return -1;
    const int source = rows->indexOf(rowID);
    if (source < 0)
        return -1;
    return mapFromSource(rows->index(source, 0)).row();
}

bool ShownRows::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return sourceRow >= m_firstShown;
}
