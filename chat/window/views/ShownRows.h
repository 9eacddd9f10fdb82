#pragma once

// ShownRows: the rows a chat's transcript list holds: the settled rows from the first shown one
// on, then the live rows. Row r of the list is row r + firstShown of the chat's rows. The stretch
// grows and shrinks by inserting and removing rows at its front, never by resetting the list, and
// moving the first shown row costs the rows that come or go, not the length of the chat.

#include <QAbstractListModel>
#include <QPointer>

class ShownRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int firstShown READ firstShown WRITE setFirstShown NOTIFY firstShownChanged)

public:
    explicit ShownRows(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }

    // A row of the chat's rows; the list always shows those from it to the end.
    int firstShown() const { return m_firstShown; }
    void setFirstShown(int value);
    // The list's row of a row id; -1 when it is not shown.
    Q_INVOKABLE int indexOf(const QString &rowID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void firstShownChanged();

private:
    // The list's count for a source of `sourceRows` rows.
    int shownOf(int sourceRows) const;
    QModelIndex toSource(const QModelIndex &index) const;
    void sourceAboutToInsert(int first, int last);
    void sourceInserted(int first, int last);
    void sourceAboutToRemove(int first, int last);
    void sourceRemoved();
    void sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_firstShown = 0;
    // The list's row count as last told to its views.
    int m_count = 0;
    // What an insert or removal under way will do to the list: its first row and count.
    int m_pendingAt = 0;
    int m_pendingCount = 0;
};
