#pragma once

// A small scanner over a JSON document's bytes that recovers the order in which objects write
// their members (the decoder forgets it), and keeps nothing else. A document it cannot read gives
// no order; the full decoding decides whether it is valid.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct KeyOrder {
    struct Node {
        enum class Kind { object, array, other };
        Kind kind = Kind::other;
        // object: the members in file order (a key written twice is listed twice).
        QList<QPair<QString, Node>> members;
        // array: the elements in order.
        QList<Node> elements;
    };

    QByteArray bytes;
    qsizetype at = 0;
    // How deep the value being read is nested; a document nested deeper than maxDepth is not read.
    int depth = 0;
    static constexpr int maxDepth = 256;

    void skipSpace();
    std::optional<QString> parseString();
    std::optional<Node> parseValue();

    // For every accessory group of the document, its item ids in file order.
    static QMap<QString, QStringList> accessoryOrder(const QByteArray &document);
};
