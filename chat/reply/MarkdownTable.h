#pragma once

#include "chat/transcript/AttributedText.h"

#include <QList>

// A Markdown table: the alignment of each column, the header row's cells and the body rows.
struct MarkdownTable {
    enum class Alignment { leading, center, trailing };

    QList<Alignment> alignments;
    QList<AttributedText> header;
    QList<QList<AttributedText>> rows;

    bool operator==(const MarkdownTable &) const = default;
};

size_t qHash(const MarkdownTable &table, size_t seed = 0) noexcept;
