#include "ui/KeyedList.h"

#include <QHash>
#include <QSet>

KeyedList::KeyedList(QObject *parent) : QAbstractListModel(parent) {}

void KeyedList::setEntries(const QVariantList &list)
{
    const int before = count();
    QList<QVariantMap> entries;
    entries.reserve(list.size());
    QSet<QString> ids;
    for (const QVariant &value : list) {
        entries.append(value.toMap());
        ids.insert(entries.last().value(QStringLiteral("id")).toString());
    }
    const auto idOf = [](const QVariantMap &entry) { return entry.value(QStringLiteral("id")).toString(); };
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (ids.contains(idOf(m_entries[i])))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_entries.removeAt(i);
        endRemoveRows();
    }
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < entries.size(); ++i)
        place.insert(idOf(entries[i]), i);
    bool ordered = place.size() == entries.size();
    for (qsizetype i = 1; ordered && i < m_entries.size(); ++i)
        ordered = place.value(idOf(m_entries[i - 1])) < place.value(idOf(m_entries[i]));
    if (!ordered) {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    } else {
        qsizetype at = 0;
        for (const QVariantMap &entry : entries) {
            if (at < m_entries.size() && idOf(m_entries[at]) == idOf(entry)) {
                if (m_entries[at] != entry) {
                    m_entries[at] = entry;
                    Q_EMIT dataChanged(index(int(at)), index(int(at)));
                }
            } else {
                beginInsertRows({}, int(at), int(at));
                m_entries.insert(at, entry);
                endInsertRows();
            }
            ++at;
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

int KeyedList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant KeyedList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != Qt::UserRole)
        return {};
    return m_entries[index.row()];
}

QHash<int, QByteArray> KeyedList::roleNames() const
{
    return {{Qt::UserRole, "modelData"}};
}
