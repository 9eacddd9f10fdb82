/*
 * Fills a text document with one table made from a list of rows, and answers questions about
 * positions in it. Changed inputs go through schedule(), which gathers them into one build(); that
 * sizes the table, rewrites the cells whose run differs from the one recorded in m_cells,
 * publishes the leaves and calls placeRules(). The lookups for blocks, links, rectangles and
 * copying read the same table, some of them with the records, so table and records must keep the
 * same rows and columns. Positions are the document's, and a cell's run begins at the cell's first
 * position.
 */
#include "chat/transcript/views/TableTextDocument.h"

#include "chat/reply/ReplyRun.h"
#include "chat/transcript/AttributedText.h"
#include "chat/transcript/views/ReplyTextWriter.h"
#include "chat/transcript/views/ValueRefs.h"
#include "ui/KeyedList.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>

#include <cmath>

// What one place of the grid shows since the last build(): compared with the wanted run to spare a
// rewrite, and read through cellAt() for lookups by position.
struct TableTextDocument::Cell {
    // A ReplyRun; none for a cell the row does not have.
    QVariant run;
    // Taken from the row on each build, whether or not the text is written again.
    QString leaf;
};

namespace {

// Any other name gives left, as does the empty one of a column that has no alignment listed.
Qt::Alignment alignment(const QString &name)
{
    return name == QLatin1String("center") ? Qt::AlignHCenter : name == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft;
}

// The cell shows this text already: the same run, or the same lack of one.
bool shows(const QVariant &shown, const QVariant &wanted)
{
    const ReplyRun *before = valueIn<ReplyRun>(shown);
    const ReplyRun *now = valueIn<ReplyRun>(wanted);
    // Two cells without a run match; one with and one without do not.
    if (!before || !now)
        return !before == !now;
    return before->id == now->id && before->size == now->size && before->dark == now->dark && before->length == now->length
        && before->chunks == now->chunks;
}

} // namespace

TableTextDocument::TableTextDocument(QObject *parent) : QObject(parent) {}

TableTextDocument::~TableTextDocument() = default;

// The table and the cell records belong to the former document, so both are dropped and the next
// build starts from nothing. The event filter moves from the former document's parent to the new
// one's, for the copy key.
void TableTextDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    if (m_document && m_document->parent())
        m_document->parent()->removeEventFilter(this);
    m_document = document;
    m_table.clear();
    m_cells.clear();
    if (QTextDocument *doc = document ? document->textDocument() : nullptr) {
        // The text is read-only: the edits that fill it need no history.
        doc->setUndoRedoEnabled(false);
        connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &TableTextDocument::placeRules);
        // Counts content changes, so that what depends on the laid-out text can be worked out
        // again. A build's edits sit in one edit block and are told of together.
        connect(doc, &QTextDocument::contentsChanged, this, [this] {
            ++m_rendering;
            Q_EMIT renderingChanged();
        });
        if (document->parent())
            document->parent()->installEventFilter(this);
    }
    schedule(true);
}

KeyedList *TableTextDocument::rows() const
{
    return m_rows;
}

void TableTextDocument::setRows(KeyedList *rows)
{
    if (m_rows == rows)
        return;
    // Without this the former list's changes would go on scheduling builds here.
    if (m_rows)
        disconnect(m_rows, nullptr, this, nullptr);
    m_rows = rows;
    if (rows) {
        const auto changed = [this] { schedule(); };
        connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(rows, &QAbstractItemModel::rowsMoved, this, changed);
        connect(rows, &QAbstractItemModel::dataChanged, this, changed);
        connect(rows, &QAbstractItemModel::modelReset, this, changed);
        // A table not made yet is made as soon as its rows are all in (the list tells its count
        // once it took a new list whole): there is nothing to keep, and the view then has its
        // height in the frame it is made for.
        connect(rows, &KeyedList::countChanged, this, [this] {
            if (!m_table && !m_completing)
                build();
        });
    }
    schedule();
    // Fills a table not made yet at once. build() clears m_scheduled, so the timer that schedule()
    // has just started finds nothing left to do.
    if (!m_table && !m_completing)
        build();
}

void TableTextDocument::setColumnWidths(const QVariantList &widths)
{
    if (m_widths == widths)
        return;
    m_widths = widths;
    // No restyle: new widths change the table's format, while cells whose run still matches keep
    // their text.
    schedule();
}

void TableTextDocument::setAlignments(const QStringList &alignments)
{
    if (m_alignments == alignments)
        return;
    m_alignments = alignments;
    // Every cell takes its column's alignment again.
    schedule(true);
}

void TableTextDocument::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    schedule(true);
}

// A new colour needs a restyle because shows() compares runs and knows nothing of the colours they
// were written with; without it the matching cells would keep the old colour.
#define VANTLE_COLOR_SETTER(name, member)         \
    void TableTextDocument::name(const QColor &c) \
    {                                             \
        if (member == c)                          \
            return;                               \
        member = c;                               \
        schedule(true);                           \
    }
VANTLE_COLOR_SETTER(setTextColor, m_text)
VANTLE_COLOR_SETTER(setSecondaryColor, m_secondary)
VANTLE_COLOR_SETTER(setLinkColor, m_link)
VANTLE_COLOR_SETTER(setAccentColor, m_accent)
#undef VANTLE_COLOR_SETTER

void TableTextDocument::componentComplete()
{
    // Has to come before build(), which returns at once while this is set.
    m_completing = false;
    build();
}

// Asks for a build on the next turn of the event loop. Several calls before then share one build,
// and a restyle asked for by one of them holds for it even if later calls ask for none. changed()
// is sent on each call, before the document has been brought up to date. Until completion only the
// restyle is noted, as componentComplete() builds anyway.
void TableTextDocument::schedule(bool restyle)
{
    m_restyle = m_restyle || restyle;
    Q_EMIT changed();
    if (m_scheduled || m_completing)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled)
            build();
    });
}

// Builds now, for a caller that cannot wait for the timer; a pending build is thereby done and its
// timer does nothing.
void TableTextDocument::update()
{
    build();
}

// Empties the document and the records that go with its table. m_leaves and m_rules are left to
// the callers, since a change of those has to be signalled.
void TableTextDocument::clear()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (doc && (m_table || !doc->isEmpty()))
        doc->clear();
    m_table.clear();
    m_cells.clear();
    m_ruleOpacities.clear();
}

// Brings the document in line with the rows, keeping what already matches. Without a document, or
// before completion, it returns with m_restyle untouched, so the restyle is still due at the build
// that can carry it out.
void TableTextDocument::build()
{
    m_scheduled = false;
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || m_completing)
        return;
    const int rowCount = m_rows ? m_rows->count() : 0;
    // The widest of the width list and the rows decides. With two widths and a row of three cells
    // there are three columns, the third measured as 0 wide, and shorter rows get empty cells at
    // their end.
    int columns = int(m_widths.size());
    for (int r = 0; r < rowCount; ++r)
        columns = std::max(columns, int(m_rows->entry(r).value(QStringLiteral("cells")).toList().size()));
    if (rowCount == 0 || columns == 0) {
        // With nothing to show, leaves and rules are emptied as well, each signalled only if it
        // held something.
        clear();
        m_restyle = false;
        placeRules();
        if (!m_leaves.isEmpty()) {
            m_leaves.clear();
            Q_EMIT leavesChanged();
        }
        return;
    }

    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setAlignment(Qt::AlignLeft);
    // Each column as wide as measured, plus the half of the spacing on each side it has a
    // neighbour on.
    QList<QTextLength> constraints;
    // Were columnSpacing 20, columns measured 50, 60 and 70 would become 60, 80 and 80: the outer
    // ones have one neighbour, the middle one two. The table's fixed width is then their sum, 220.
    // The cells' side paddings below take the same halves, which leaves the text exactly its
    // measured width.
    double total = 0;
    for (int c = 0; c < columns; ++c) {
        const double width = m_widths.value(c).toDouble() + (c > 0 ? columnSpacing / 2 : 0)
            + (c + 1 < columns ? columnSpacing / 2 : 0);
        constraints.append(QTextLength(QTextLength::FixedLength, width));
        total += width;
    }
    format.setColumnWidthConstraints(constraints);
    format.setWidth(QTextLength(QTextLength::FixedLength, total));

    // Clears the cell records too: a record left from an earlier table could match the wanted run
    // in shows(), and the new cell would stay blank.
    if (!m_table)
        clear();
    QTextCursor cursor(doc);
    // Holds the edits of all cursors on this document together until endEditBlock(), so the text
    // is laid out and reported once rather than cell by cell.
    cursor.beginEditBlock();
    if (!m_table) {
        doc->setDocumentMargin(0);
        m_table = cursor.insertTable(rowCount, columns, format);
    } else {
        // Rows and columns come and go at the end: the cells before keep what they hold.
        if (m_table->columns() < columns)
            m_table->appendColumns(columns - m_table->columns());
        else if (m_table->columns() > columns)
            m_table->removeColumns(columns, m_table->columns() - columns);
        if (m_table->rows() < rowCount)
            m_table->appendRows(rowCount - m_table->rows());
        else if (m_table->rows() > rowCount)
            m_table->removeRows(rowCount, m_table->rows() - rowCount);
        // Set only on a difference, as a new format makes the whole table be laid out again.
        const QTextTableFormat shown = m_table->format();
        if (shown.columnWidthConstraints() != constraints || shown.width() != format.width())
            m_table->setFormat(format);
    }
    // Cut and grown at the end as the table is, so a record keeps its cell. When the first of four
    // rows goes, the table loses its last row, and the three left are rewritten where their runs
    // now differ. Added records have no run, so a cell with a run is written.
    m_cells.resize(rowCount);
    m_ruleOpacities.resize(rowCount);

    ReplyTextWriter writer(m_dark, m_text, m_secondary, m_link, m_accent);
    QVariantList leaves;
    for (int r = 0; r < rowCount; ++r) {
        const QVariantMap &row = m_rows->entry(r);
        const QVariantList cells = row.value(QStringLiteral("cells")).toList();
        m_ruleOpacities[r] = row.value(QStringLiteral("ruleOpacity")).toDouble();
        m_cells[r].resize(columns);
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = m_table->cellAt(r, c);
            // The outer edges get no padding. Between two rows lie the upper one's rowSpacing,
            // then ruleHeight and rowSpacing at the top of the lower one; placeRules() relies on
            // this split to find the rule's place.
            const double left = c > 0 ? columnSpacing / 2 : 0;
            const double right = c + 1 < columns ? columnSpacing / 2 : 0;
            const double top = r > 0 ? rowSpacing + ruleHeight : 0;
            const double bottom = r + 1 < rowCount ? rowSpacing : 0;
            const QTextTableCellFormat padded = cell.format().toTableCellFormat();
            if (padded.leftPadding() != left || padded.rightPadding() != right || padded.topPadding() != top
                || padded.bottomPadding() != bottom) {
                QTextTableCellFormat padding;
                padding.setLeftPadding(left);
                padding.setRightPadding(right);
                padding.setTopPadding(top);
                padding.setBottomPadding(bottom);
                cell.setFormat(padding);
            }

            const QVariantMap entry = cells.value(c).toMap();
            const QVariant run = entry.value(QStringLiteral("run"));
            Cell &shown = m_cells[r][c];
            shown.leaf = entry.value(QStringLiteral("leaf")).toString();
            if (m_restyle || !shows(shown.run, run)) {
                // The cell's text is written again; a cell the row no longer has is emptied.
                QTextCursor at = cell.firstCursorPosition();
                at.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                at.removeSelectedText();
                // The block that remains after the removal can still carry the format of the old
                // text, such as a quote's bars, so it is reset before anything is written.
                at.setBlockFormat(QTextBlockFormat());
                if (const ReplyRun *text = valueIn<ReplyRun>(run))
                    for (qsizetype i = 0; i < text->segments.size(); ++i)
                        writer.write(at, text->segments.at(i), 0);
                QTextCursor whole = cell.firstCursorPosition();
                whole.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                QTextBlockFormat aligned;
                aligned.setAlignment(alignment(m_alignments.value(c)));
                // Merged rather than set, so that the block properties the writer gave, such as a
                // quote's bars, stay beside the alignment.
                whole.mergeBlockFormat(aligned);
                shown.run = run;
            }
            // Read after this cell is written, and for unchanged cells as well, because a longer
            // or shorter text earlier in the table moves the positions behind it. Cells still to
            // come lie further on and cannot move this one. A cell without text gets no leaf
            // entry.
            const int start = cell.firstPosition();
            if (!shown.leaf.isEmpty() && cell.lastPosition() > start)
                leaves.append(QVariantMap{{QStringLiteral("leaf"), shown.leaf},
                                          {QStringLiteral("start"), start},
                                          {QStringLiteral("length"), cell.lastPosition() - start}});
        }
    }
    cursor.endEditBlock();
    m_restyle = false;
    if (leaves != m_leaves) {
        m_leaves = leaves;
        Q_EMIT leavesChanged();
    }
    placeRules();
}

// Works out each rule's height from the finished layout, so it runs after a build and again
// whenever the document's size changes. The list is replaced and signalled only when it differs.
void TableTextDocument::placeRules()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    QVariantList rules;
    if (doc && m_table) {
        // A row meets the next where the next row's cells begin, less the room above their text.
        const int rows = std::min(m_table->rows(), int(m_ruleOpacities.size()));
        // An opacity belongs to the rule under its row, so the last row draws none, and a row with
        // 0 or less leaves its rule out.
        for (int r = 0; r + 1 < rows; ++r) {
            if (m_ruleOpacities[r] <= 0)
                continue;
            // The block's top lies below the cell's top padding. With the text at 40, a rowSpacing
            // of 6 and a ruleHeight of 1, the rule goes to 33, where the lower row begins.
            const QTextBlock first = m_table->cellAt(r + 1, 0).firstCursorPosition().block();
            const double top = doc->documentLayout()->blockBoundingRect(first).top();
            rules.append(QVariantMap{{QStringLiteral("y"), top - rowSpacing - ruleHeight},
                                     {QStringLiteral("opacity"), m_ruleOpacities[r]}});
        }
    }
    if (rules == m_rules)
        return;
    m_rules = rules;
    Q_EMIT rulesChanged();
}

// Finds the record of the cell that holds a position. Gives null outside the table and where the
// records do not reach; `start` is written only when a cell is found.
const TableTextDocument::Cell *TableTextDocument::cellAt(int position, int *start) const
{
    if (!m_table || position < 0)
        return nullptr;
    const QTextTableCell cell = m_table->cellAt(position);
    if (!cell.isValid() || cell.row() >= m_cells.size() || cell.column() >= m_cells[cell.row()].size())
        return nullptr;
    if (start)
        *start = cell.firstPosition();
    return &m_cells[cell.row()][cell.column()];
}

// Turns the position into an offset in the cell's run. For a cell starting at 12 with a run of 5,
// positions 12 to 16 are looked up, while 17, the cell's end, gives an empty string.
QString TableTextDocument::blockAt(int position) const
{
    int start = 0;
    const Cell *cell = cellAt(position, &start);
    const ReplyRun *run = cell ? valueIn<ReplyRun>(cell->run) : nullptr;
    if (!run || position - start >= run->length)
        return {};
    return run->text().attributesAt(position - start).block;
}

// Gives the whole extent of the link at a position, in document positions, or the position itself
// with length 0 where there is none.
QVariantMap TableTextDocument::linkRange(int position) const
{
    const QVariantMap none{{QStringLiteral("start"), position}, {QStringLiteral("length"), 0}};
    int start = 0;
    const Cell *cell = cellAt(position, &start);
    const ReplyRun *run = cell ? valueIn<ReplyRun>(cell->run) : nullptr;
    if (!run || position - start >= run->length)
        return none;
    // The runs of one link follow each other in the cell's text.
    const AttributedText text = run->text();
    const QList<AttributedText::Run> runs = text.runs();
    const qsizetype offset = position - start;
    qsizetype at = 0;
    // Stops at the run that holds the offset, or at the last one.
    while (at + 1 < runs.size() && runs[at].start + runs[at].length <= offset)
        ++at;
    const auto linkOf = [&](qsizetype i) { return runs[i].attributes ? runs[i].attributes->link : std::nullopt; };
    const auto link = linkOf(at);
    if (!link)
        return none;
    // Widens over neighbours with an equal link, as a change of style splits a link into runs. In
    // a cell at 10 with plain text 0 to 4 and one link in runs 4 to 7 and 7 to 12, position 15
    // gives start 14 and length 8.
    qsizetype first = at, last = at;
    while (first > 0 && linkOf(first - 1) == link)
        --first;
    while (last + 1 < runs.size() && linkOf(last + 1) == link)
        ++last;
    return {{QStringLiteral("start"), int(start + runs[first].start)},
            {QStringLiteral("length"), int(runs[last].start + runs[last].length - runs[first].start)}};
}

// Gives one rectangle for each laid-out line the range touches, in the document's coordinates,
// going on through the blocks of later cells. An empty range or a negative start gives none.
QVariantList TableTextDocument::rangeRects(int start, int length) const
{
    QVariantList rects;
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || start < 0 || length <= 0)
        return rects;
    const int end = start + length;
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // A cell's block is laid out within its cell: its place in the document comes from the
        // document's layout.
        const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineStart + line.textLength());
            if (from >= to)
                continue;
            // In right-to-left text the later position can lie further left, hence the smaller x
            // and the absolute width below.
            const double left = line.cursorToX(from - block.position());
            const double right = line.cursorToX(to - block.position());
            rects.append(QVariantMap{{QStringLiteral("x"), origin.x() + std::min(left, right)},
                                     {QStringLiteral("y"), origin.y() + line.y()},
                                     {QStringLiteral("width"), std::abs(right - left)},
                                     {QStringLiteral("height"), line.height()}});
        }
    }
    return rects;
}

// Within one cell, copies just the selected characters. Across cells it copies each covered cell
// whole, even where the selection starts or ends inside it, with tabs between columns and newlines
// between rows.
QString TableTextDocument::copiedText(int start, int end) const
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || end <= start)
        return {};
    const auto plain = [doc](int from, int to) {
        QTextCursor cursor(doc);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        // The cursor's text marks paragraph and line breaks with Unicode separators, which become
        // plain newlines.
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    };
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!selectedCells(start, end, &top, &left, &bottom, &right))
        return plain(start, end);
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c) {
            const QTextTableCell cell = m_table->cellAt(r, c);
            cells << plain(cell.firstPosition(), cell.lastPosition());
        }
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

// Tells whether a selection spans more than one cell, and which block of cells it covers, last row
// and column included. When false, the four results are left as the caller set them.
bool TableTextDocument::selectedCells(int start, int end, int *top, int *left, int *bottom, int *right) const
{
    if (!m_table || end <= start)
        return false;
    const QTextTableCell first = m_table->cellAt(start), last = m_table->cellAt(end);
    if (first.isValid() && first == last)
        return false;
    // A selection from one cell to another holds the cells between them, row by row and column by
    // column, as the text cursor has it; one that reaches out of the table holds all of it.
    *top = 0;
    *left = 0;
    *bottom = m_table->rows() - 1;
    *right = m_table->columns() - 1;
    // Start precedes end in the text, yet its column can be the greater: from row 0, column 2 to
    // row 1, column 0 covers columns 0 to 2 of both rows.
    if (first.isValid() && last.isValid()) {
        *top = std::min(first.row(), last.row());
        *bottom = std::max(first.row(), last.row());
        *left = std::min(first.column(), last.column());
        *right = std::max(first.column(), last.column());
    }
    return true;
}

// Covers the text of the selected cells, not their padding, as one flat list; an empty cell adds
// nothing.
QVariantList TableTextDocument::selectedCellRects(int start, int end) const
{
    QVariantList rects;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!selectedCells(start, end, &top, &left, &bottom, &right))
        return rects;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const QTextTableCell cell = m_table->cellAt(r, c);
            rects.append(rangeRects(cell.firstPosition(), cell.lastPosition() - cell.firstPosition()));
        }
    return rects;
}

// Takes over the copy key for a selection across cells, and returns true so the watched item does
// not copy it again its own way. Other events pass through.
bool TableTextDocument::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        // (A selection within one cell is copied as the text edit copies it, marks and all.)
        const int start = watched->property("selectionStart").toInt();
        // A watched object without these properties reads as 0 to 0, which selects no cells.
        const int end = watched->property("selectionEnd").toInt();
        int top = 0, left = 0, bottom = 0, right = 0;
        if (selectedCells(start, end, &top, &left, &bottom, &right)) {
            QGuiApplication::clipboard()->setText(copiedText(start, end));
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
