/*
 * Hashes parsed Markdown blocks and estimates their memory. Both jobs visit the block's variant
 * and call themselves again for the blocks inside lists and quotes. The hash functions thread one
 * running seed through each part in order, so the same parts in another order normally hash
 * differently.
 */
#include "chat/reply/MarkdownBlockKind.h"

#include "core/Overloaded.h"

size_t qHash(const MarkdownTable &table, size_t seed) noexcept
{
    for (const auto alignment : table.alignments)
        seed = qHash(int(alignment), seed);
    for (const auto &cell : table.header)
        seed = qHash(cell, seed);
    for (const auto &row : table.rows) {
        // The row's length goes in first, so that the same cells split differently over the rows,
        // such as two and one against one and two, feed different input to the hash.
        seed = qHash(row.size(), seed);
        for (const auto &cell : row)
            seed = qHash(cell, seed);
    }
    return seed;
}

size_t qHash(const MarkdownListItem &item, size_t seed) noexcept
{
    // Presence is hashed apart from the value, because an ordinary item and an unchecked one both
    // give false.
    seed = qHashMulti(seed, item.ordinal, item.checked.has_value(), item.checked.value_or(false));
    for (const auto &block : item.blocks)
        seed = qHash(block, seed);
    return seed;
}

size_t qHash(const MarkdownBlockKind &block, size_t seed) noexcept
{
    // The variant's index separates kinds with equal content; for a rule it is all there is to
    // hash.
    seed = qHash(block.value().index(), seed);
    return std::visit(
        Overloaded{
            [seed](const MarkdownBlockKind::Paragraph &p) { return qHash(p.text, seed); },
            [seed](const MarkdownBlockKind::Heading &h) { return qHashMulti(seed, h.level, h.text); },
            [seed](const MarkdownBlockKind::List &l) {
                size_t s = qHash(l.ordered, seed);
                for (const auto &item : l.items)
                    s = qHash(item, s);
                return s;
            },
            [seed](const MarkdownBlockKind::Quote &q) {
                size_t s = seed;
                for (const auto &inner : q.blocks)
                    s = qHash(inner, s);
                return s;
            },
            [seed](const MarkdownBlockKind::Code &c) { return qHashMulti(seed, c.language.value_or(QString()), c.text); },
            [seed](const MarkdownBlockKind::Table &t) { return qHash(t.table, seed); },
            [seed](const MarkdownBlockKind::Rule &) { return seed; },
        },
        block.value());
}

namespace {

qsizetype textBytes(const AttributedText &text)
{
    return text.approximateBytes();
}

} // namespace

qsizetype approximateBytes(const QList<MarkdownBlockKind> &blocks)
{
    qsizetype bytes = 0;
    for (const auto &block : blocks) {
        // A flat charge for the block itself, so that even a rule counts. A list of one item
        // holding a ten-character code block comes to 64 + 32 + 64 + 20 = 180.
        bytes += 64;
        std::visit(Overloaded{
                       [&](const MarkdownBlockKind::Paragraph &p) { bytes += textBytes(p.text); },
                       [&](const MarkdownBlockKind::Heading &h) { bytes += textBytes(h.text); },
                       [&](const MarkdownBlockKind::List &l) {
                           for (const auto &item : l.items)
                               bytes += 32 + approximateBytes(item.blocks);
                       },
                       [&](const MarkdownBlockKind::Quote &q) { bytes += approximateBytes(q.blocks); },
                       [&](const MarkdownBlockKind::Code &c) { bytes += c.text.size() * 2; },
                       [&](const MarkdownBlockKind::Table &t) {
                           for (const auto &cell : t.table.header)
                               bytes += textBytes(cell);
                           for (const auto &row : t.table.rows)
                               for (const auto &cell : row)
                                   bytes += textBytes(cell);
                       },
                       [&](const MarkdownBlockKind::Rule &) {},
                   },
                   block.value());
    }
    return bytes;
}
