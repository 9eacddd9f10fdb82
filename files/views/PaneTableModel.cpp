/*
 * Presents a FilePane as table rows and turns clicks and keys into changes of that pane. The pane
 * owns the selection, the sort and the rename; this model keeps a copy of the listing, the anchor
 * row and the timing of a pending rename. Input goes to the pane's setters, and the pane's signals
 * come back here, where they refresh the rows or the affected roles. Row numbers include the row
 * for the folder above, so each lookup in the item list first takes off an offset of 0 or 1.
 */
#include "files/views/PaneTableModel.h"

#include "core/ssh/RemoteNames.h"
#include "files/FilePane.h"
#include "files/views/PaneWords.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace {
constexpr double paneSizeWidth = 64, paneModifiedWidth = 160, paneModeWidth = 90, paneNameMinimum = 120;

// The root and an empty path have nothing above them, so the table then starts directly with the
// entries.
std::optional<QString> parentRowPath(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String("/"))
        return std::nullopt;
    return parentFolder(path);
}

QString sortColumnID(FileSort::Column column)
{
    switch (column) {
    case FileSort::Column::name:
        return QStringLiteral("name");
    case FileSort::Column::size:
        return QStringLiteral("size");
    case FileSort::Column::modified:
        return QStringLiteral("modified");
    case FileSort::Column::mode:
        return QStringLiteral("mode");
    }
    return {};
}
} // namespace

PaneTableModel::PaneTableModel(QObject *parent) : QAbstractTableModel(parent) {}

PaneTableModel::~PaneTableModel()
{
    // The scheduled callback also guards itself with a QPointer; cancelling here just keeps it
    // from staying queued for a model that is gone.
    cancelPendingRename();
}

void PaneTableModel::setPane(FilePane *pane)
{
    if (m_pane == pane)
        return;
    // The old connections go first; otherwise a pane no longer shown would still rebuild the rows
    // and restart the rename timing.
    for (const auto &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    cancelPendingRename();
    m_pane = pane;
    m_anchor = -1;
    if (pane) {
        // alternatingRows depends on the problem as well as on the rows, hence the second
        // connection to problemChanged; sync announces it for the rows.
        m_watches << connect(pane, &FilePane::itemsChanged, this, &PaneTableModel::sync)
                  << connect(pane, &FilePane::pathChanged, this, &PaneTableModel::sync)
                  << connect(pane, &FilePane::selectionChanged, this, &PaneTableModel::selectionChanged)
                  << connect(pane, &FilePane::renamingChanged, this, &PaneTableModel::renamingChanged)
                  << connect(pane, &FilePane::sortChanged, this, &PaneTableModel::sortChanged)
                  << connect(pane, &FilePane::problemChanged, this, &PaneTableModel::problemChanged)
                  << connect(pane, &FilePane::problemChanged, this, &PaneTableModel::alternatingRowsChanged)
                  << connect(pane, &QObject::destroyed, this, [this] { setPane(nullptr); });
    }
    // The rows are in place before paneChanged is emitted, so a handler that reads the model sees
    // the new pane's listing.
    sync();
    Q_EMIT paneChanged();
    Q_EMIT sortChanged();
    Q_EMIT problemChanged();
}

PaneTableModel::Rows PaneTableModel::currentRows() const
{
    if (!m_pane)
        return {};
    return {parentRowPath(m_pane->path()), m_pane->shownItems()};
}

// Brings the rows to the pane's listing by the smallest step that fits: the same paths in the same
// order only report changed cells, a listing still loading grows at its end, and anything else is
// replaced. The first two keep the anchor and the view's place.
void PaneTableModel::sync()
{
    Rows rows = currentRows();
    // Only paths and the presence of the row above are compared here. A new size or date keeps the
    // shape, and so the path index stays valid in that branch.
    const bool sameShape = rows.parent.has_value() == m_parent.has_value() && rows.items.size() == m_items.size()
        && std::equal(rows.items.cbegin(), rows.items.cend(), m_items.cbegin(),
                      [](const FileItem &a, const FileItem &b) { return a.path == b.path; });
    // A long folder still coming in grows between two looks: the new count is told as rows added
    // at the end and every row as changed, so the view keeps its place instead of starting over.
    const bool growing = !sameShape && m_pane && m_pane->loading() && rows.parent == m_parent
        && rows.items.size() > m_items.size() && !m_items.isEmpty() && parentFolder(m_items.constFirst().path) == m_pane->path();
    if (sameShape) {
        const bool changed = rows.parent != m_parent || rows.items != m_items;
        m_parent = rows.parent;
        m_items = std::move(rows.items);
        if (changed)
            rowsDataChanged({});
    } else if (growing) {
        // With a row above and 100 entries there are 101 rows; if the listing grows to 250
        // entries, rows 101 to 250 are inserted. The count must be taken before m_items is
        // replaced.
        const int before = rowCount();
        beginInsertRows({}, before, before + int(rows.items.size() - m_items.size()) - 1);
        m_items = std::move(rows.items);
        m_indexByPath.clear();
        endInsertRows();
        // The longer listing may be sorted differently, so the earlier rows can now hold other
        // entries; they are all reported as changed.
        Q_EMIT dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
    } else {
        // Another folder or other entries: the rows go and the new ones come, each in one step.
        if (rowCount() > 0) {
            // The members change between the begin and end calls, as QAbstractItemModel requires,
            // so the row count is 0 once the removal is announced as done.
            beginRemoveRows({}, 0, rowCount() - 1);
            m_parent.reset();
            m_items.clear();
            m_indexByPath.clear();
            endRemoveRows();
        }
        const int count = int(rows.items.size()) + (rows.parent ? 1 : 0);
        if (count > 0)
            beginInsertRows({}, 0, count - 1);
        m_parent = rows.parent;
        m_items = std::move(rows.items);
        m_indexByPath.clear();
        if (count > 0)
            endInsertRows();
        // The old anchor number would now point at an unrelated entry, and a Shift click would
        // select from there.
        m_anchor = -1;
    }
    Q_EMIT alternatingRowsChanged();
    // The entry being renamed may sit in another row now, or be gone, so its row is looked up
    // again.
    renamingChanged();
}

// An empty role list tells the view that any role may have changed. Without rows there is no valid
// index to report, so nothing is emitted.
void PaneTableModel::rowsDataChanged(const QList<int> &roles)
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), roles);
}

void PaneTableModel::selectionChanged()
{
    // Any selection change counts, not just a click. nameClicked measures from here, so the click
    // that selects a row can't also start its rename.
    m_selectedAt = Clock::current().uptime();
    cancelPendingRename();
    rowsDataChanged({selectedRole});
}

void PaneTableModel::renamingChanged()
{
    const int row = m_pane && m_pane->renaming() ? indexOfID(*m_pane->renaming()) : -1;
    if (row == m_renamingRow)
        return;
    const int old = m_renamingRow;
    m_renamingRow = row;
    // Both the row that loses the field and the one that gains it are told. The old number can lie
    // past the end after a sync, hence the range check.
    for (int changed : {old, row})
        if (changed >= 0 && changed < rowCount())
            Q_EMIT dataChanged(index(changed, 0), index(changed, 0), {renamingRole});
    Q_EMIT renamingRowChanged();
}

int PaneTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size()) + (m_parent ? 1 : 0);
}

int PaneTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

int PaneTableModel::indexOfID(const QString &id) const
{
    // The row above is not in the path index, as its identity is ".." and not a path.
    if (id == parentID)
        return m_parent ? 0 : -1;
    // Made when first asked (a rename's row), not for every listing.
    if (m_indexByPath.isEmpty() && !m_items.isEmpty()) {
        m_indexByPath.reserve(m_items.size());
        // The index stores table rows, not list positions: with a row above, the entry at position
        // 0 is stored as row 1. It must therefore be cleared whenever entries are replaced or
        // move.
        const int offset = m_parent ? 1 : 0;
        for (int i = 0; i < m_items.size(); ++i)
            m_indexByPath.insert(m_items[i].path, i + offset);
    }
    return m_indexByPath.value(id, -1);
}

QString PaneTableModel::rowID(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (m_parent && row == 0)
        return parentID;
    return m_items[row - (m_parent ? 1 : 0)].path;
}

QStringList PaneTableModel::rowIDs() const
{
    QStringList ids;
    for (int row = 0; row < rowCount(); ++row)
        ids << rowID(row);
    return ids;
}

std::optional<FileItem> PaneTableModel::itemAt(int row) const
{
    // For the row above this gives -1, which the range check turns into no item.
    const int at = row - (m_parent ? 1 : 0);
    if (at < 0 || at >= m_items.size())
        return std::nullopt;
    return m_items[at];
}

QVariant PaneTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // item is null for the row above, so each case below must test isParent before it reads item.
    const bool isParent = m_parent && index.row() == 0;
    // The row's entry, read in place (a cell asks for several roles as it scrolls into view).
    const FileItem *item = isParent ? nullptr : &m_items[index.row() - (m_parent ? 1 : 0)];
    switch (role) {
    case Qt::DisplayRole:
        if (isParent)
            return index.column() == nameColumn ? QStringLiteral("..") : QString();
        switch (index.column()) {
        case nameColumn:
            return remote_names::shown(item->name);
        case sizeColumn:
            return pane_words::sizeText(*item);
        case modifiedColumn:
            return pane_words::dateText(*item);
        case modeColumn:
            return permissionString(item->mode, item->isFolder, item->isLink);
        }
        return {};
    case Qt::ToolTipRole:
        return isParent ? tr("The folder above (Ctrl+↑)") : QString();
    case symbolRole:
        return isParent ? QStringLiteral("arrow.turn.left.up") : pane_words::iconSymbol(*item);
    case accentRole:
        return !isParent && pane_words::iconAccent(*item);
    case isParentRole:
        return isParent;
    case dimmedRole:
        return !isParent && item->name.startsWith(QLatin1Char('.'));
    case selectedRole:
        // Asked by identity, not by number, so the selection stays with its entries when the sort
        // moves them.
        return m_pane && m_pane->selection().contains(rowID(index.row()));
    case renamingRole:
        return index.row() == m_renamingRow;
    case pathRole:
        // Here the row above gives the real path of the folder it leads to, while rowID gives
        // "..".
        return isParent ? *m_parent : item->path;
    case isFolderRole:
        return isParent || item->isFolder;
    case nameRole:
        return isParent ? QStringLiteral("..") : remote_names::shown(item->name);
    }
    return {};
}

QVariant PaneTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnTitle(section);
    return {};
}

QHash<int, QByteArray> PaneTableModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {Qt::ToolTipRole, "toolTip"}, {symbolRole, "symbol"},     {accentRole, "accent"},
            {isParentRole, "isParent"},   {dimmedRole, "dimmed"},       {selectedRole, "selected"}, {renamingRole, "renaming"},
            {pathRole, "path"},           {isFolderRole, "isFolder"},   {nameRole, "name"}};
}

QString PaneTableModel::sortColumn() const
{
    return m_pane && m_pane->sort() ? sortColumnID(m_pane->sort()->column) : QString();
}

bool PaneTableModel::sortAscending() const
{
    return !m_pane || !m_pane->sort() || m_pane->sort()->ascending;
}

QString PaneTableModel::problemText() const
{
    return m_pane ? pane_words::problemText(m_pane->problemText()) : QString();
}

bool PaneTableModel::alternatingRows() const
{
    return m_plainTheme && m_pane && !m_pane->problem() && !m_items.isEmpty();
}

int PaneTableModel::renamingRow() const
{
    return m_renamingRow;
}

int PaneTableModel::visibleColumns(double width)
{
    return pane_words::columnCount(width);
}

double PaneTableModel::columnWidth(int column, double tableWidth)
{
    const int shown = visibleColumns(tableWidth);
    // At a width of 600 all four columns show: the others take 64 + 160 + 90 = 314 and the name
    // gets 286. At 150 only size remains beside it; the name would get 86 but is held at 120, so
    // the columns are then wider than the table.
    const double others = paneSizeWidth + (shown >= 3 ? paneModifiedWidth : 0) + (shown >= 4 ? paneModeWidth : 0);
    switch (column) {
    case nameColumn:
        return std::max(paneNameMinimum, tableWidth - others);
    case sizeColumn:
        return paneSizeWidth;
    case modifiedColumn:
        return shown >= 3 ? paneModifiedWidth : 0;
    case modeColumn:
        return shown >= 4 ? paneModeWidth : 0;
    }
    return 0;
}

QString PaneTableModel::columnTitle(int column)
{
    switch (column) {
    case nameColumn:
        return tr("Name");
    case sizeColumn:
        return tr("Size");
    case modifiedColumn:
        return tr("Date Modified");
    case modeColumn:
        return tr("Permissions");
    }
    return {};
}

void PaneTableModel::headerClicked(int column)
{
    if (!m_pane || column < nameColumn || column > modeColumn)
        return;
    // The array follows the order of the Column enum and is indexed by it; a column added or moved
    // there must change here too. The check above keeps the index within 0 to 3.
    const auto kind = std::array{FileSort::Column::name, FileSort::Column::size, FileSort::Column::modified,
                                 FileSort::Column::mode}[size_t(column)];
    m_pane->setSort(pane_words::sortAfterClick(m_pane->sort(), kind));
}

void PaneTableModel::clickRow(int row, int modifiers)
{
    if (!m_pane || row < 0 || row >= rowCount())
        return;
    const QString id = rowID(row);
    QSet<QString> selection = m_pane->selection();
    // A Shift click leaves the anchor where it is, so the range can be redrawn: with the anchor at
    // 2, a click on 5 selects 2 to 5 and a following one on 0 selects 0 to 2. With Ctrl as well,
    // the range is added to the selection. Without a usable anchor it acts as a click without
    // Shift.
    if (modifiers & Qt::ShiftModifier && m_anchor >= 0 && m_anchor < rowCount()) {
        if (!(modifiers & Qt::ControlModifier))
            selection.clear();
        for (int r = std::min(m_anchor, row); r <= std::max(m_anchor, row); ++r)
            selection.insert(rowID(r));
        m_pane->setSelection(selection);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        // remove returns false when the row wasn't selected, so one call both tests and deselects.
        if (!selection.remove(id))
            selection.insert(id);
    } else {
        selection = {id};
    }
    m_anchor = row;
    m_pane->setSelection(selection);
}

void PaneTableModel::pressRow(int row)
{
    if (!m_pane || row < 0 || row >= rowCount())
        return;
    if (!m_pane->selection().contains(rowID(row)))
        clickRow(row, Qt::NoModifier);
}

void PaneTableModel::clearSelection()
{
    if (m_pane)
        m_pane->setSelection({});
}

void PaneTableModel::selectAll()
{
    if (!m_pane)
        return;
    // Taken from the entries, so the row above is left out, though a click can select it.
    QSet<QString> all;
    for (const FileItem &item : std::as_const(m_items))
        all.insert(item.path);
    m_pane->setSelection(all);
}

int PaneTableModel::moveSelection(int delta, bool extend)
{
    if (!m_pane || rowCount() == 0)
        return -1;
    // Without an anchor the move enters from outside: down by 1 goes from -1 to row 0, up by 1
    // goes from the row count to the last row. The clamp stops larger steps at the ends.
    const int from = m_anchor >= 0 ? m_anchor : (delta > 0 ? -1 : rowCount());
    const int to = std::clamp(from + delta, 0, rowCount() - 1);
    if (extend && m_anchor >= 0) {
        QSet<QString> selection = m_pane->selection();
        selection.insert(rowID(to));
        // Unlike a Shift click, extending moves the anchor along, so the next step continues from
        // the row just reached.
        m_anchor = to;
        m_pane->setSelection(selection);
    } else {
        clickRow(to, Qt::NoModifier);
    }
    return to;
}

double PaneTableModel::doubleClickInterval()
{
    // Qt gives milliseconds and callers expect seconds. A process without a GUI application has no
    // style hints and gets 0.4.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return app->styleHints()->mouseDoubleClickInterval() / 1000.0;
    return 0.4;
}

void PaneTableModel::cancelPendingRename()
{
    if (m_pendingRename)
        Clock::current().cancel(*m_pendingRename);
    m_pendingRename.reset();
}

void PaneTableModel::nameClicked(int row)
{
    const std::optional<FileItem> item = itemAt(row);
    if (!m_pane || !item)
        return;
    const Duration interval = seconds(doubleClickInterval());
    // The entry must already be the whole selection, and for longer than one interval. With 0.4 s
    // and a selection made at 10.0, a click at 10.3 does nothing, while one at 11.0 schedules the
    // rename for 11.4.
    if (m_pane->selection() != QSet<QString>{item->path}
        || (m_selectedAt && Clock::current().uptime() - *m_selectedAt <= interval))
        return;
    cancelPendingRename();
    const QPointer<PaneTableModel> self(this);
    const QString path = item->path;
    const QString name = item->name;
    // The delay leaves room for a second click to turn this one into a double click. Path and name
    // are captured by value, since rows can move or vanish before it fires.
    m_pendingRename = Clock::current().schedule(interval, [self, path, name] {
        if (!self)
            return;
        self->m_pendingRename.reset();
        FilePane *pane = self->m_pane;
        // Everything is checked again, because the pane, its selection or the mouse button may
        // have changed during the delay. A held button may be the start of a drag, and a rename
        // already open is not replaced.
        if (Clock::current().isClosing() || !pane || pane->selection() != QSet<QString>{path} || pane->renaming()
            || self->m_mouseHeld || pane->listedAsAdmin())
            return;
        pane->setRenaming(path);
        pane->setNewName(name);
    });
}
