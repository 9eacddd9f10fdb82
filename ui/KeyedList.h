#pragma once

// A list of entries (maps with an "id") for a view's Repeater or ListView that keeps each entry's
// delegate while the list is replaced: entries are matched by id, so a new list inserts, removes
// and changes rows instead of rebuilding them all (a streaming reply changes only its tail).
// Delegates read the entry as `modelData`, or, for the roles the owner names, one value a role.

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class KeyedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the views' data objects")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit KeyedList(QObject *parent = nullptr);

    int count() const { return int(m_entries.size()); }
    const QVariantMap &entry(int index) const { return m_entries[index]; }
    // Takes a new list of entries; ids must be unique.
    void setEntries(const QVariantList &entries);
    // Names keys of the entries that delegates read as roles of their own (typed properties,
    // which stay out of the script engine's heap, unlike an entry read whole). Set before use.
    void setRoles(const QList<QByteArray> &keys);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<QVariantMap> m_entries;
    QList<QByteArray> m_roles;
};
