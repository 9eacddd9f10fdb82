// PackedContent: the parts of a message in the transcript, kept as one block of bytes once they no
// longer change.
#pragma once

#include "connection/wire/Content.h"

#include <QByteArray>
#include <QList>

#include <variant>

// A message's parts: open they are the list of parts, as the daemon sent them; packed they are one
// block of bytes with the texts in UTF-8, about a third of the memory for a short typed message,
// and made a list again whenever someone reads them. Both forms of one list compare equal and hash
// alike, so packing changes no item's value. A list whose texts are not well-formed UTF-16 (a
// lone surrogate) stays open, since UTF-8 could not give it back unchanged.
class PackedContent {
public:
    PackedContent() = default;
    PackedContent(QList<Content> parts) : m_value(std::move(parts)) {}
    PackedContent(std::initializer_list<Content> parts) : m_value(QList<Content>(parts)) {}

    // The parts; packed ones are decoded on each call.
    QList<Content> toList() const;
    operator QList<Content>() const { return toList(); }
    bool isPacked() const { return m_value.index() == 1; }

    // Keeps the parts as bytes from now on.
    void pack();

    bool operator==(const PackedContent &other) const;
    friend bool operator==(const PackedContent &a, const QList<Content> &b) { return a.toList() == b; }

private:
    std::variant<QList<Content>, QByteArray> m_value;
};

size_t qHash(const PackedContent &content, size_t seed = 0) noexcept;
