#pragma once

// ShownRows: the rows a chat's transcript list holds: the settled rows from the first shown one
// on, then the live rows. The stretch grows and shrinks by inserting and removing rows, never by
// resetting the list.

#include <QSortFilterProxyModel>

class ShownRows : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int firstShown READ firstShown WRITE setFirstShown NOTIFY firstShownChanged)

public:
    explicit ShownRows(QObject *parent = nullptr);

    int firstShown() const { return m_firstShown; }
    void setFirstShown(int value);
    // The list's row of a row id; -1 when it is not shown.
    Q_INVOKABLE int indexOf(const QString &rowID) const;

Q_SIGNALS:
    void firstShownChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_firstShown = 0;
};
