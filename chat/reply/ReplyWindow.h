#pragma once

#include "chat/reply/ReplyPieceEstimate.h"

#include <QList>

#include <optional>

// Where the pieces of a long reply stand, one under the other, and which of them the reply's view
// makes: those within the band that can come into sight soon, and those it is told to keep (a
// selection's, find's current match); each run of pieces between them is one space of their
// heights. A piece's height is the one measured when its views were last made, or, before that,
// the one estimated from what it holds (see ReplyPieceEstimate); the space above a piece is its gap
// (none for the first).
class ReplyWindow {
public:
    // What a piece's estimated height comes from.
    struct Shape {
        ReplyPieceEstimate::Kind kind = ReplyPieceEstimate::Kind::text;
        qsizetype size = 0;
        qsizetype breaks = 0;
        double gap = 0;
        double indent = 0;
    };
    // One row of what the view makes: a piece, or a space standing for the pieces `first` to
    // `last` (inclusive) of `height` points.
    struct Slot {
        qsizetype first = 0;
        qsizetype last = 0;
        double height = 0;
        bool space = false;
        bool operator==(const Slot &) const = default;
    };

    // New pieces; `kept[i]`, when given, is the index among the pieces before whose measured
    // height piece i keeps (the same piece, or one whose views are still made).
    void setPieces(const QList<Shape> &shapes, const QList<qsizetype> &kept = {});
    void setWidth(double width);
    void setBodySize(double size);
    qsizetype count() const { return m_shapes.size(); }
    const Shape &shape(qsizetype i) const { return m_shapes[i]; }

    // The height the views of piece i were measured at; nullopt while it was never made.
    std::optional<double> measured(qsizetype i) const;
    // True when that changed where pieces stand.
    bool setMeasured(qsizetype i, double height);
    // The piece's height (its gap left out), and where its gap begins within the reply.
    double height(qsizetype i) const;
    double top(qsizetype i) const;
    // All the first `shown` pieces, gaps included.
    double total(qsizetype shown) const;
    // The rows of the first `shown` pieces: those whose place (gap included) meets [bandTop,
    // bandBottom] and those in `keep`, each as itself, and a space for each run of others.
    QList<Slot> slots(qsizetype shown, double bandTop, double bandBottom, const QList<qsizetype> &keep) const;

private:
    void place() const;

    QList<Shape> m_shapes;
    QList<double> m_measured;
    double m_width = 600;
    double m_bodySize = 13;
    // Where each piece's place begins, and the end of the last: worked out again when needed.
    mutable QList<double> m_tops;
    mutable bool m_placed = false;
};
