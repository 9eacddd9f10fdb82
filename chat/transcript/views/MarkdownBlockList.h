#pragma once

// The blocks of one chunk of Markdown (or of a quote or list item inside it) as the block views
// draw them: each block's kind and find key, a paragraph's or heading's run of text at the zoom,
// a heading's size and the space above it, a list's items with their markers and keys, a quote's
// blocks, a fenced block's code, a table.

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MarkdownBlockList : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // A chunk's Markdown (a string), or the blocks of a quote or list item as another list gave
    // them.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY inputChanged)
    // The key the blocks' keys are made from.
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY inputChanged)
    // How many lists the blocks stand in.
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY inputChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    // One map per block: {kind: "paragraph", "heading", "list", "quote", "code", "table" or
    // "rule", key} and, by kind, {run, size, topPadding}, {ordered, items: [{key, marker:
    // {text, symbol, tinted, trailing}, blocks}]}, {blocks}, {code, language} or {table}.
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)

public:
    using QObject::QObject;

    QVariant source() const { return m_source; }
    void setSource(const QVariant &source);
    QString key() const { return m_key; }
    void setKey(const QString &key);
    int depth() const { return m_depth; }
    void setDepth(int depth);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QVariantList blocks() const { return m_blocks; }

Q_SIGNALS:
    void inputChanged();
    void blocksChanged();

private:
    void rebuild();

    QVariant m_source;
    QString m_key;
    int m_depth = 0;
    double m_zoom = 1;
    bool m_dark = false;
    QVariantList m_blocks;
};
