#pragma once

// Marks the matches of find in chat in a text edit's document: every match on the pale find
// colour, the current one in black on gold. The whole document is one text under `leaf`, unless
// `segments` names its parts ({leaf, start, length} each). Highlights are redrawn when the marks
// change and when the text changes.

#include "chat/transcript/FindMarks.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>


class FindHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ quickDocument WRITE setQuickDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariant marks READ marksValue WRITE setMarksValue NOTIFY marksChanged)
    Q_PROPERTY(QString leaf READ leaf WRITE setLeaf NOTIFY marksChanged)
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY marksChanged)
    Q_PROPERTY(QColor matchColor READ matchColor WRITE setMatchColor NOTIFY marksChanged)
    Q_PROPERTY(QColor currentColor READ currentColor WRITE setCurrentColor NOTIFY marksChanged)
    // Where the current match starts in the document; -1 when it is not in this text.
    Q_PROPERTY(int currentPosition READ currentPosition NOTIFY highlighted)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY highlighted)

public:
    explicit FindHighlighter(QObject *parent = nullptr);

    QQuickTextDocument *quickDocument() const { return m_quickDocument; }
    void setQuickDocument(QQuickTextDocument *document);
    QVariant marksValue() const { return m_marksValue; }
    void setMarksValue(const QVariant &value);
    QString leaf() const { return m_leaf; }
    void setLeaf(const QString &leaf);
    QVariantList segments() const { return m_segments; }
    void setSegments(const QVariantList &segments);
    QColor matchColor() const { return m_match; }
    void setMatchColor(const QColor &color);
    QColor currentColor() const { return m_current; }
    void setCurrentColor(const QColor &color);
    int currentPosition() const { return m_currentPosition; }
    int matchCount() const { return int(m_ranges.size()); }

Q_SIGNALS:
    void documentChanged();
    void marksChanged();
    void highlighted();

protected:
    void highlightBlock(const QString &text) override;

private:
    void join();
    void recompute();
    void refresh();

    QPointer<QQuickTextDocument> m_quickDocument;
    QVariant m_marksValue;
    std::optional<FindMarks> m_marks;
    QString m_leaf;
    QVariantList m_segments;
    QColor m_match = QColor(255, 214, 10, 97);
    QColor m_current = QColor(255, 214, 10);
    QList<FindRange> m_ranges;
    int m_currentPosition = -1;
    int m_revision = -1;
    bool m_recomputing = false;
};
