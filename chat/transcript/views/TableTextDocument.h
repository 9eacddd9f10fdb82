#pragma once

// Fills a text edit's document with a Markdown table as one QTextTable: each cell holds its run of
// reply text with its inline marks, written as a reply's text runs are (so the header row is in
// semibold and links take the link colour), the columns stand at the widths TableData measured,
// aligned as it says, with cell padding standing them `columnSpacing` apart and leaving room for
// the rules between rows; no borders. As a table streams in only the cells whose text changed are
// written again, so the others keep their layout and the reader's selection. It reports where the
// rules between rows go and each cell's find leaf, answers where links and blocks are as
// ReplyTextDocument does, and copies a selection as rows of tab-separated cells.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class KeyedList;
class QTextTable;
struct ReplyRun;
Q_MOC_INCLUDE("ui/KeyedList.h")

class TableTextDocument : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    // TableData's rows: {id, cells: [{leaf, run (a ReplyRun)}], header, ruleOpacity} each.
    Q_PROPERTY(KeyedList *rows READ rows WRITE setRows NOTIFY changed)
    Q_PROPERTY(QVariantList columnWidths READ columnWidths WRITE setColumnWidths NOTIFY changed)
    // "left", "center" or "right" per column.
    Q_PROPERTY(QStringList alignments READ alignments WRITE setAlignments NOTIFY changed)
    Q_PROPERTY(bool dark MEMBER m_dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text WRITE setTextColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondary WRITE setSecondaryColor NOTIFY changed)
    Q_PROPERTY(QColor linkColor MEMBER m_link WRITE setLinkColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor MEMBER m_accent WRITE setAccentColor NOTIFY changed)
    // The rules under rows that have one: {y, opacity}, y in the document's coordinates, where the
    // row meets the next.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY rulesChanged)
    // The cells' find leaves: {leaf, start, length}, in text order.
    Q_PROPERTY(QVariantList leaves READ leaves NOTIFY leavesChanged)
    // Grows whenever the document's text or its layout changed; bindings that measure the text
    // read it to be evaluated again.
    Q_PROPERTY(int rendering READ rendering NOTIFY renderingChanged)

public:
    // Room between columns, and above and below each rule between rows.
    static constexpr double columnSpacing = 16;
    static constexpr double rowSpacing = 8;
    static constexpr double ruleHeight = 1;

    explicit TableTextDocument(QObject *parent = nullptr);
    ~TableTextDocument() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    KeyedList *rows() const;
    void setRows(KeyedList *rows);
    QVariantList columnWidths() const { return m_widths; }
    void setColumnWidths(const QVariantList &widths);
    QStringList alignments() const { return m_alignments; }
    void setAlignments(const QStringList &alignments);
    void setDark(bool dark);
    void setTextColor(const QColor &c);
    void setSecondaryColor(const QColor &c);
    void setLinkColor(const QColor &c);
    void setAccentColor(const QColor &c);
    QVariantList rules() const { return m_rules; }
    QVariantList leaves() const { return m_leaves; }
    int rendering() const { return m_rendering; }

    // Brings the document up to date now instead of on the next turn of the event loop.
    Q_INVOKABLE void update();
    // The key of the block that owns the character at `position`; "" outside the cells' text.
    Q_INVOKABLE QString blockAt(int position) const;
    // The link text around `position`: {start, length}; length 0 when no link is there.
    Q_INVOKABLE QVariantMap linkRange(int position) const;
    // The rectangles the characters from `start` take, one per line: {x, y, width, height}.
    Q_INVOKABLE QVariantList rangeRects(int start, int length) const;
    // The text from `start` to `end` as it is copied: within one cell, that text; across cells,
    // the cells from the one to the other (all of them when it reaches out of the table), each row
    // on a line of its own with its cells apart by tabs.
    Q_INVOKABLE QString copiedText(int start, int end) const;

    // A selection from `start` to `end` across cells: the rectangles of the text of the cells it
    // holds (see copiedText), one per line; none for a selection within one cell. (The text edit
    // draws a selection as the run of text from its start to its end, which is not what a
    // selection of cells holds.)
    Q_INVOKABLE QVariantList selectedCellRects(int start, int end) const;

    void classBegin() override { m_completing = true; }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void rulesChanged();
    void leavesChanged();
    void renderingChanged();

protected:
    // Copying a selection across cells from the text edit copies its `copiedText`.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cell;
    void schedule(bool restyle = false);
    void build();
    void clear();
    void placeRules();
    const Cell *cellAt(int position, int *start = nullptr) const;
    // The rows and columns of the cells a selection across cells holds; false within one cell.
    bool selectedCells(int start, int end, int *top, int *left, int *bottom, int *right) const;

    QPointer<QQuickTextDocument> m_document;
    QPointer<KeyedList> m_rows;
    QVariantList m_widths;
    QStringList m_alignments;
    bool m_dark = false;
    QColor m_text, m_secondary, m_link, m_accent;
    bool m_completing = false;
    bool m_scheduled = false;
    bool m_restyle = true;
    QPointer<QTextTable> m_table;
    // What each cell shows, by row and column, and the rule under each row.
    QList<QList<Cell>> m_cells;
    QList<double> m_ruleOpacities;
    QVariantList m_rules;
    QVariantList m_leaves;
    int m_rendering = 0;
};
