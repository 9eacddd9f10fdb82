/*
 * Presents a list of maps, told apart by their "id" strings, as a model, and turns each new list
 * into small row changes so that views can keep the delegates of rows that stay. setEntries()
 * passes over the unchanged head, removes rows whose id is gone, then updates and inserts in one
 * walk, or resets the model when that walk cannot work.
 */
#include "ui/KeyedList.h"

#include <QHash>
#include <QSet>

KeyedList::KeyedList(QObject *parent) : QAbstractListModel(parent) {}

void KeyedList::setEntries(const QVariantList &list)
{
    const int before = count();
    const auto idOf = [](const QVariantMap &entry) { return entry.value(QStringLiteral("id")).toString(); };
    // The entries the new list keeps as they are at its head are passed over: an entry handed on
    // unchanged shares its data, so each is found equal at a glance, and a list that grows at its
    // end costs only its tail.
    qsizetype kept = 0;
    while (kept < list.size() && kept < m_entries.size() && list[kept].toMap() == m_entries[kept])
        ++kept;
    QList<QVariantMap> entries;
    entries.reserve(list.size() - kept);
    QSet<QString> ids;
    for (qsizetype i = kept; i < list.size(); ++i) {
        entries.append(list[i].toMap());
        ids.insert(idOf(entries.last()));
    }
    // Going backwards, a removal does not shift the rows still to be checked.
    for (qsizetype i = m_entries.size() - 1; i >= kept; --i) {
        if (ids.contains(idOf(m_entries[i])))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_entries.removeAt(i);
        endRemoveRows();
    }
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < entries.size(); ++i)
        place.insert(idOf(entries[i]), i);
    // A repeated id leaves fewer places than entries, and rows could not be matched by id.
    bool ordered = place.size() == entries.size();
    // The walk below inserts but never moves, so surviving rows must already be in the new order.
    // From a, b, c to a, c, b, with a kept, c has place 0 and b place 1; the old pair b, c gives 1
    // < 0, so the model is reset.
    for (qsizetype i = kept + 1; ordered && i < m_entries.size(); ++i)
        ordered = place.value(idOf(m_entries[i - 1])) < place.value(idOf(m_entries[i]));
    if (!ordered) {
        beginResetModel();
        m_entries.resize(kept);
        m_entries.append(std::move(entries));
        endResetModel();
    } else {
        qsizetype at = kept;
        for (const QVariantMap &entry : std::as_const(entries)) {
            // From a, c to a, b, c: row 1 holds c, so b is inserted there; then c matches at row 2
            // and stays.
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

void KeyedList::setRoles(const QList<QByteArray> &keys)
{
    // Views take up role names on a reset, so a new set of roles is announced as one.
    beginResetModel();
    m_roles = keys;
    endResetModel();
}

QVariant KeyedList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::UserRole)
        return m_entries[index.row()];
    // This must mirror roleNames(): the first key is Qt::UserRole + 1 and gives index 0, while
    // standard roles such as Qt::DisplayRole come out negative.
    const qsizetype named = role - Qt::UserRole - 1;
    if (named >= 0 && named < m_roles.size())
        return m_entries[index.row()].value(QString::fromLatin1(m_roles[named]));
    return {};
}

QHash<int, QByteArray> KeyedList::roleNames() const
{
    QHash<int, QByteArray> names{{Qt::UserRole, "modelData"}};
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles[i]);
    return names;
}
