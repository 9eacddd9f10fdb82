#pragma once

// A Markdown table measured for the width it is offered: its rows of cells, each a run of reply
// text with its inline marks (bold, italic, code, struck-through text, links), the width of each
// column, the column alignments and whether it has to scroll sideways.
// A table is drawn as one text (see TableTextDocument), its rows handed over at once. A large
// table (past a budget of cells or columns) is drawn a row at a time as one text in the code font,
// its cells padded to their columns' widths, unwrapped: laying out thousands of cells nobody reads
// one by one would cost its frames and memory. Its rows reach the view in slices, a few views'
// worth per turn of the event loop, so that no turn makes a large table's views.

#include "chat/reply/MarkdownTableLayout.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class KeyedList;
Q_MOC_INCLUDE("ui/KeyedList.h")

class TableData : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // A MarkdownTable.
    Q_PROPERTY(QVariant table READ table WRITE setTable NOTIFY inputsChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(double offeredWidth READ offeredWidth WRITE setOfferedWidth NOTIFY inputsChanged)
    // The table block's key; a cell's find leaf is the key, ".r", its row, ".c" and its column.
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY inputsChanged)
    // {id, cells: [{leaf, run (a ReplyRun)}], header: bool, ruleOpacity: 1, 0.5, or 0 after the last
    // row}, kept by row: as a streaming table grows, only its new and changed rows are told.
    // A compact table's rows hold no cells but `run`, the row as one text.
    Q_PROPERTY(KeyedList *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantList columnWidths READ columnWidths NOTIFY measured)
    // "left", "center" or "right" per column.
    Q_PROPERTY(QStringList alignments READ alignments NOTIFY measured)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY measured)
    // Each row is drawn as one text (see above).
    Q_PROPERTY(bool compact READ compact NOTIFY measured)
    // Rows are still to be handed to the view.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(double tableWidth READ tableWidth NOTIFY measured)

public:
    // A table with more cells, or more columns, than these is compact.
    static constexpr int cellViewLimit = 256;
    static constexpr int cellViewColumns = 24;
    // The views made for a compact table's new rows in one turn of the event loop: a row's text
    // counts as `compactRowViews` (at least one row a turn).
    static constexpr int viewsPerTurn = 24;
    static constexpr int compactRowViews = 8;
    // Spaces between a compact table's columns.
    static constexpr int compactSpacing = 2;

    explicit TableData(QObject *parent = nullptr);

    QVariant table() const { return m_table; }
    void setTable(const QVariant &table);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    double offeredWidth() const { return m_offered; }
    void setOfferedWidth(double width);
    QString key() const { return m_key; }
    void setKey(const QString &key);
    KeyedList *rows() const { return m_rows; }
    QVariantList columnWidths() const { return m_widths; }
    QStringList alignments() const { return m_alignments; }
    bool scrolls() const { return m_scrolls; }
    double tableWidth() const { return m_tableWidth; }
    bool compact() const { return m_compact; }
    bool pending() const { return m_shownRows < m_allRows.size(); }

    // Made in QML, the table is first measured once all properties are set.
    void classBegin() override { m_completing = true; }
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void measured();
    void pendingChanged();

private:
    // The cells' texts and widths when nothing limits them, for the table, font, look and key;
    // then the columns laid out for the width offered. A new width only lays the columns out again.
    void build();
    void layOut();
    // A compact table's column widths, in characters of the code font.
    void measureCompact(const QList<QList<AttributedText>> &rows);
    // A compact table's row `r` as one text (a ReplyRun).
    QVariant compactRun(int r);
    // Hands the view the rows it has plus the next slice; the rest on the next turn.
    void showRows();

    QVariant m_table;
    double m_fontSize = 14;
    bool m_dark = false;
    double m_offered = 0;
    QString m_key;
    KeyedList *m_rows;
    QVariantList m_widths;
    QStringList m_alignments;
    bool m_scrolls = false;
    double m_tableWidth = 0;
    bool m_completing = false;
    // What build() made.
    int m_columns = 0;
    QSet<int> m_wrapping;
    QList<MarkdownTableLayout::Cell> m_cells;
    bool m_compact = false;
    // A compact table's cells as written, its column widths (in characters and points) and the
    // space between its columns, and the rows made so far with what they were made from.
    QList<QList<AttributedText>> m_sourceRows;
    QList<qsizetype> m_columnChars;
    QList<double> m_compactWidths;
    double m_compactGap = 0;
    struct CompactRun {
        QList<AttributedText> cells;
        QString id;
        double size = 0;
        bool dark = false;
        QVariant run;
    };
    QList<CompactRun> m_compactRuns;
    // Every row, and how many of them the view has.
    QVariantList m_allRows;
    qsizetype m_shownRows = 0;
    bool m_sliceDue = false;
};
