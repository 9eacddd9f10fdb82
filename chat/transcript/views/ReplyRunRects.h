#pragma once

// The rectangles drawn behind one run of reply text: the bars of its quoted paragraphs and the
// link that waits to open, drawn pressed. Made under the text edit only once the run has either,
// so most runs never make one; each owner sets its own layer (the document's filler the bars, the
// pointer the pressed link), in the edit's coordinates.

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ReplyRunRects : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a text run's filler and pointer")

    // What is drawn, for tests: {x, y, width, height} each.
    Q_PROPERTY(QVariantList bars READ barsValue NOTIFY rectsChanged)
    Q_PROPERTY(QVariantList pressed READ pressedValue NOTIFY rectsChanged)

public:
    // The rectangles of `edit`; made when `make` and there are none yet, else null.
    static ReplyRunRects *of(QQuickItem *edit, bool make);
    // Rectangles from a list of {x, y, width, height}.
    static QList<QRectF> rects(const QVariantList &list);

    explicit ReplyRunRects(QQuickItem *parent = nullptr);

    void setBars(const QList<QRectF> &bars, const QColor &color);
    void setPressed(const QList<QRectF> &pressed, const QColor &color);
    QVariantList barsValue() const;
    QVariantList pressedValue() const;

Q_SIGNALS:
    void rectsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    struct Layer {
        QList<QRectF> rects;
        QColor color;
        bool operator==(const Layer &) const = default;
    };
    void set(Layer &layer, const QList<QRectF> &rects, const QColor &color);

    Layer m_bars;
    Layer m_pressed;
};
