#pragma once

// The table of one files pane: a row for the folder above (when there is one) and one per shown
// entry, in the pane's order; four columns (name, size, date modified, permissions) with their
// cells; the selection by row identity (".." for the row above) with clicks, Shift and Ctrl; the
// sort a header click sets; which columns fit the width; and the slow second click on a selected
// name that opens its rename field.

#include "core/Clock.h"
#include "files/FileItem.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class FilePane;
Q_MOC_INCLUDE("files/FilePane.h")

class PaneTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(FilePane *pane READ pane WRITE setPane NOTIFY paneChanged)
    // The header's sort indicator: the column's identifier ("" for the listing order).
    Q_PROPERTY(QString sortColumn READ sortColumn NOTIFY sortChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortChanged)
    // The problem bar's sentence; empty without a problem.
    Q_PROPERTY(QString problemText READ problemText NOTIFY problemChanged)
    // Whether the table draws alternating rows (only the plain theme does, and not over an empty
    // or failed listing).
    Q_PROPERTY(bool plainTheme MEMBER m_plainTheme NOTIFY plainThemeChanged)
    Q_PROPERTY(bool alternatingRows READ alternatingRows NOTIFY alternatingRowsChanged)
    // The row a rename field shows in; -1 for none.
    Q_PROPERTY(int renamingRow READ renamingRow NOTIFY renamingRowChanged)
    // The primary button is held down (a drag may be starting); set by the view.
    Q_PROPERTY(bool mouseHeld MEMBER m_mouseHeld)

public:
    enum Role {
        symbolRole = Qt::UserRole + 1,
        accentRole,
        isParentRole,
        dimmedRole,
        selectedRole,
        renamingRole,
        pathRole,
        isFolderRole,
        nameRole,
    };
    enum Column { nameColumn, sizeColumn, modifiedColumn, modeColumn };
    Q_ENUM(Column)

    static inline const QString parentID = QStringLiteral("..");

    explicit PaneTableModel(QObject *parent = nullptr);
    ~PaneTableModel() override;

    FilePane *pane() const { return m_pane; }
    void setPane(FilePane *pane);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows' identities in order.
    QStringList rowIDs() const;
    Q_INVOKABLE QString rowID(int row) const;
    // The item of a row; none for the row above and outside the rows.
    std::optional<FileItem> itemAt(int row) const;

    QString sortColumn() const;
    bool sortAscending() const;
    QString problemText() const;
    bool alternatingRows() const;
    int renamingRow() const;

    // ---- Columns ----
    Q_INVOKABLE static int visibleColumns(double width);
    // A column's width at a table width: "name" takes what the others leave (at least 120), the
    // hidden ones 0.
    Q_INVOKABLE static double columnWidth(int column, double tableWidth);
    Q_INVOKABLE static QString columnTitle(int column);
    Q_INVOKABLE void headerClicked(int column);

    // ---- Selection ----
    // A click on a row: alone selects it, with Ctrl adds or removes it, with Shift selects from
    // the last clicked row (`modifiers` as Qt::KeyboardModifiers).
    Q_INVOKABLE void clickRow(int row, int modifiers);
    // Keeps the selection when the row is in it (a secondary click or a drag on a selected row).
    Q_INVOKABLE void pressRow(int row);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void selectAll();
    // Up or down by `delta` rows from the last clicked one; with `extend`, as Shift does.
    Q_INVOKABLE int moveSelection(int delta, bool extend);

    // ---- Rename by a slow second click ----
    Q_INVOKABLE void nameClicked(int row);
    // A double click or a selection change: the pending rename is dropped.
    void cancelPendingRename();
    bool renamePending() const { return m_pendingRename.has_value(); }
    // The system's double-click interval (seconds).
    static double doubleClickInterval();

Q_SIGNALS:
    void paneChanged();
    void sortChanged();
    void problemChanged();
    void plainThemeChanged();
    void alternatingRowsChanged();
    void renamingRowChanged();

private:
    struct Rows {
        std::optional<QString> parent;
        QList<FileItem> items;
    };
    Rows currentRows() const;
    void sync();
    void selectionChanged();
    void renamingChanged();
    void rowsDataChanged(const QList<int> &roles);
    int indexOfID(const QString &id) const;

    QPointer<FilePane> m_pane;
    QList<QMetaObject::Connection> m_watches;
    std::optional<QString> m_parent;
    QList<FileItem> m_items;
    mutable QHash<QString, int> m_indexByPath;
    bool m_plainTheme = true;
    bool m_mouseHeld = false;
    int m_anchor = -1;
    // When the selection last changed; none: never (the distant past).
    std::optional<Duration> m_selectedAt;
    std::optional<quint64> m_pendingRename;
    int m_renamingRow = -1;
};
