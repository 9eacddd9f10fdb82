#pragma once

// The diff view of one file change: the header's name, folder and counts, and the rows of the
// line diff as segments to draw (runs of lines, each a text document, and the folded rows between
// them). The line diff is computed away from the main thread; while it runs the previous rows
// stay, and a new result closes every opened fold.

#include "chat/reply/LineDiff.h"
#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class KeyedList;
Q_MOC_INCLUDE("ui/KeyedList.h")

#include <optional>

// A run of line rows drawn as one text: the lines, and for each the index of its row in the
// diff's rows (-1 for a line of an opened fold, which takes no part in find).
struct DiffSegment {
    QList<LineDiff::Line> lines;
    QList<int> rows;

    bool operator==(const DiffSegment &) const = default;
};

class DiffData : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // A ToolCallItem::Diff.
    Q_PROPERTY(QVariant diff READ diff WRITE setDiff NOTIFY diffChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY diffChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY diffChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY diffChanged)
    Q_PROPERTY(bool numbered READ numbered NOTIFY diffChanged)
    Q_PROPERTY(QString newText READ newText NOTIFY diffChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY resultChanged)
    Q_PROPERTY(int added READ added NOTIFY resultChanged)
    Q_PROPERTY(int removed READ removed NOTIFY resultChanged)
    // The widest line number's digits, so that every segment's columns line up.
    Q_PROPERTY(int numberDigits READ numberDigits NOTIFY resultChanged)
    // {kind: "lines", segment, firstRow} or {kind: "fold", row, label}, for at most 400 rows.
    Q_PROPERTY(QVariantList segments READ segments NOTIFY segmentsChanged)
    // The same segments kept by id, for the view's Repeater.
    Q_PROPERTY(KeyedList *model READ model CONSTANT)
    // The whole new text's line count when the rows were cut; -1 otherwise.
    Q_PROPERTY(int showAllLines READ showAllLines NOTIFY resultChanged)

public:
    explicit DiffData(QObject *parent = nullptr);
    ~DiffData() override;

    QVariant diff() const { return m_diffValue; }
    void setDiff(const QVariant &diff);
    QString fileName() const;
    QString folder() const;
    bool isNew() const { return !m_diff.oldText.has_value(); }
    bool numbered() const { return m_diff.firstLine.has_value(); }
    QString newText() const { return m_diff.newText; }
    bool ready() const { return m_result.has_value(); }
    int added() const { return m_result ? m_result->added : 0; }
    int removed() const { return m_result ? m_result->removed : 0; }
    int numberDigits() const { return m_digits; }
    QVariantList segments() const { return m_segments; }
    KeyedList *model() const { return m_model; }
    int showAllLines() const { return m_showAll; }

    // Opens the folded row at this index in place.
    Q_INVOKABLE void open(int row);

    // The segments of a result with some folds opened, the rows cut at 400.
    static QVariantList segmentsOf(const LineDiff::Result &result, const QSet<int> &opened);

Q_SIGNALS:
    void diffChanged();
    void resultChanged();
    void segmentsChanged();

private:
    void computed(quint64 generation, const LineDiff::Result &result);
    void rebuildSegments();

    QVariant m_diffValue;
    ToolCallItem::Diff m_diff;
    bool m_hasDiff = false;
    quint64 m_generation = 0;
    std::optional<LineDiff::Result> m_result;
    QSet<int> m_opened;
    int m_digits = 1;
    int m_showAll = -1;
    QVariantList m_segments;
    KeyedList *m_model;
};
