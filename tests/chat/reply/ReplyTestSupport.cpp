/*
 * Flattens a tree of parsed reply blocks into indented text, so that a test can compare a whole
 * tree with one string. A visitor picks the wording for the kind of each block, and lists and
 * quotes call the same function again for the blocks inside them. The only state passed down is
 * the depth, which sets the indent.
 */
#include "ReplyTestSupport.h"

#include "core/Overloaded.h"

namespace reply_test {

// A depth is two spaces. A ticked first item of a bulleted list at depth 0 gives "ul", then "
// item 1 [x]", then its paragraph at depth 2 as "    p text".
QString outline(const QList<MarkdownBlockKind> &blocks, int depth)
{
    QString out;
    const QString indent = QStringLiteral("  ").repeated(depth);
    for (const MarkdownBlockKind &block : blocks) {
        std::visit(
            Overloaded{
                [&](const MarkdownBlockKind::Paragraph &p) { out += indent + QStringLiteral("p ") + p.text.string() + '\n'; },
                [&](const MarkdownBlockKind::Heading &h) {
                    out += indent + QStringLiteral("h%1 ").arg(h.level) + h.text.string() + '\n';
                },
                [&](const MarkdownBlockKind::List &l) {
                    out += indent + (l.ordered ? QStringLiteral("ol\n") : QStringLiteral("ul\n"));
                    for (const MarkdownListItem &item : l.items) {
                        // The box brings its own leading space, so an item without a checkbox ends
                        // right after its ordinal.
                        QString box = !item.checked ? QString() : *item.checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
                        out += indent + QStringLiteral("  item %1%2\n").arg(item.ordinal).arg(box);
                        out += outline(item.blocks, depth + 2);
                    }
                },
                [&](const MarkdownBlockKind::Quote &q) {
                    out += indent + QStringLiteral("quote\n");
                    out += outline(q.blocks, depth + 1);
                },
                [&](const MarkdownBlockKind::Code &c) {
                    // Line breaks in code are written as a backslash and an n, which keeps the
                    // block on one line. The text is copied first because replace() changes the
                    // string it is called on.
                    out += indent + QStringLiteral("code ") + c.language.value_or(QStringLiteral("-")) + QStringLiteral(": ")
                        + QString(c.text).replace('\n', QStringLiteral("\\n")) + '\n';
                },
                [&](const MarkdownBlockKind::Table &t) {
                    out += indent + QStringLiteral("table");
                    // Whatever is neither center nor trailing counts as "l".
                    for (const auto alignment : t.table.alignments)
                        out += alignment == MarkdownTable::Alignment::center  ? QStringLiteral(" c")
                            : alignment == MarkdownTable::Alignment::trailing ? QStringLiteral(" r")
                                                                              : QStringLiteral(" l");
                    out += '\n';
                    const auto row = [&](const QList<AttributedText> &cells) {
                        QStringList texts;
                        for (const auto &cell : cells)
                            texts << cell.string();
                        return indent + QStringLiteral("  | ") + texts.join(QStringLiteral(" | ")) + '\n';
                    };
                    // Without this check a table with no header would show a bare "  | " line.
                    if (!t.table.header.isEmpty())
                        out += row(t.table.header);
                    for (const auto &cells : t.table.rows)
                        out += row(cells);
                },
                [&](const MarkdownBlockKind::Rule &) { out += indent + QStringLiteral("rule\n"); },
            },
            block.value());
    }
    return out;
}

} // namespace reply_test
