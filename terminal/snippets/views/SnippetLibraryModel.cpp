/*
 * Lists the snippets in the order the library gives and writes a dragged order back to it. The
 * rows are read afresh each time; the selected id is the only state kept here. A drag goes through
 * moveRow, which turns the drop position into the destination that move expects, and move then
 * renumbers the places from 1.
 */
#include "terminal/snippets/views/SnippetLibraryModel.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <algorithm>

SnippetLibraryModel::SnippetLibraryModel(QObject *parent) : SnippetListActions(parent) {}

QVariantList SnippetLibraryModel::rows() const
{
    QVariantList out;
    if (library())
        for (const auto &s : library()->snippets())
            out << snippetMap(s);
    return out;
}

bool SnippetLibraryModel::isEmpty() const
{
    return !library() || library()->snippets().isEmpty();
}

void SnippetLibraryModel::setSelection(const QString &id)
{
    if (m_selection == id)
        return;
    m_selection = id;
    Q_EMIT selectionChanged();
}

void SnippetLibraryModel::newSnippet()
{
    startEditing(Snippet::blank());
}

void SnippetLibraryModel::removeSelected()
{
    askDelete(m_selection);
}

void SnippetLibraryModel::move(const QList<int> &sources, int destination)
{
    if (!library())
        return;
    const QList<Snippet> list = library()->snippets();
    QList<Snippet> moved;
    QList<Snippet> rest;
    for (int i = 0; i < list.size(); ++i)
        (sources.contains(i) ? moved : rest) << list[i];
    // The moved rows land before the row that stood at `destination`.
    int at = 0;
    // `destination` counts rows of the full list, but `at` indexes `rest`, so dragged rows above
    // it are left out. With A, B, C, D, source 0 and destination 3, `at` is 2 and the order
    // becomes B, C, A, D.
    for (int i = 0; i < std::clamp(destination, 0, int(list.size())); ++i)
        if (!sources.contains(i))
            ++at;
    QList<Snippet> order = rest.mid(0, at) + moved + rest.mid(at);
    const Date now = Clock::current().now();
    for (int p = 0; p < order.size(); ++p) {
        // A snippet already in its place is neither stored nor reported, and keeps its updatedAt.
        if (order[p].sort == p + 1)
            continue;
        Snippet placed = order[p];
        placed.sort = p + 1;
        placed.updatedAt = now;
        library()->put(placed);
        library()->onChange(SnippetChange::saved(placed));
    }
}

void SnippetLibraryModel::moveRow(int from, int to)
{
    // A row dropped at `to` lands before the row there when moving up, after it when moving down.
    if (from == to)
        return;
    // In A, B, C, dragging row 0 to 2 passes 3 and gives B, C, A; dragging row 2 to 0 passes 0 and
    // gives C, A, B.
    move({from}, to > from ? to + 1 : to);
}
