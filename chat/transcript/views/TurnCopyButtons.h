#pragma once

// The two buttons under the last reply of a finished turn, drawn and handled by one item: Copy,
// which puts the turn's replies on the clipboard as plain text and shows a check mark for a while,
// and More, which asks for its menu. Most rows of a long chat hold one, and none of them is ever
// pressed: the item costs what a symbol costs, not what two controls do.

#include "ui/model/CopyFeedback.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class TurnCopyButtons : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    // The turn's replies: a TurnRepliesValue as the row list hands it out, or a list of texts.
    Q_PROPERTY(QVariant turn READ turn WRITE setTurn NOTIFY turnChanged)
    // The colour of the symbols.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The button under the pointer.
    Q_PROPERTY(Button hovered READ hovered NOTIFY hoveredChanged)
    // The copy button shows "Copied" for a while after a copy.
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // The copy button's symbol: "doc.on.doc", or "checkmark" while `copied`.
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY copiedChanged)
    // Where the More button stands, and each button's width.
    Q_PROPERTY(double moreX READ moreX CONSTANT)
    Q_PROPERTY(double buttonWidth READ width_ CONSTANT)

public:
    enum Button { None, Copy, More };
    Q_ENUM(Button)

    // Each button's size, and the gap between them.
    static constexpr double buttonWidth = 26;
    static constexpr double buttonHeight = 22;
    static constexpr double gap = 2;
    static constexpr double symbolSize = 13;

    explicit TurnCopyButtons(QQuickItem *parent = nullptr);
    ~TurnCopyButtons() override;

    QVariant turn() const { return m_turn; }
    void setTurn(const QVariant &turn);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    Button hovered() const { return m_hovered; }
    bool copied() const { return m_feedback.copied(); }
    QString copySymbol() const { return m_feedback.symbol(); }
    static double moreX() { return buttonWidth + gap; }
    static double width_() { return buttonWidth; }

    // The button at a point of the item.
    static Button buttonAt(QPointF point);
    // The replies of a turn as the row list or a test hands them.
    static QStringList replies(const QVariant &turn);

    // Copy: the replies as plain text (worked out off the main thread), and the check mark.
    Q_INVOKABLE void copy();
    // The menu's actions: the replies as written, and the plain text the selection sheet shows.
    Q_INVOKABLE void copyMarkdown() const;
    Q_INVOKABLE QString selectionText() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void turnChanged();
    void colorChanged();
    void hoveredChanged();
    void copiedChanged();
    // More was clicked.
    void moreClicked();

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void setHovered(Button button);

    QVariant m_turn;
    QColor m_color = Qt::black;
    Button m_hovered = None;
    Button m_pressed = None;
    CopyFeedback m_feedback;
};
