/*
 * Turns Markdown into plain text block by block. replyPlainText() takes a reply's chunks and their
 * blocks from MarkdownCache and gives each block to blockPlainText(), which calls itself for
 * quotes and goes through listPlainText() for lists, whose items come back to it one level deeper.
 * TurnCopy::plainText() runs this for each reply of a turn, while TurnCopy::markdown() joins the
 * sources unconverted.
 */
#include "chat/reply/ReplyPlainText.h"

#include "chat/reply/MarkdownCache.h"
#include "core/Overloaded.h"

namespace {

const QString blankLine = QStringLiteral("\n\n");

// Only an item's marker line gets this list's indent. A nested list indents its own lines from the
// greater depth it is given, so "b" under "a" comes out as "• a", then "    • b" on the next line.
QString listPlainText(const MarkdownBlockKind::List &list, int depth)
{
    QStringList entries;
    const QString indent = QStringLiteral("    ").repeated(depth);
    for (const MarkdownListItem &item : list.items) {
        QString marker;
        // The task box takes the place of the number or bullet, so a task in an ordered list shows
        // no ordinal.
        if (item.checked)
            marker = *item.checked ? QStringLiteral("\u2611\uFE0E") : QStringLiteral("\u2610");
        else if (list.ordered)
            marker = QString::number(item.ordinal) + QLatin1Char('.');
        else
            marker = QStringLiteral("\u2022");
        QStringList parts;
        for (const MarkdownBlockKind &block : item.blocks)
            parts.append(blockPlainText(block, depth + 1));
        entries.append(indent + marker + QLatin1Char(' ') + parts.join(QLatin1Char('\n')));
    }
    return entries.join(QLatin1Char('\n'));
}

} // namespace

QString blockPlainText(const MarkdownBlockKind &block, int depth)
{
    // std::visit compiles only when each alternative has a handler, so a new kind of block must be
    // given its plain text here.
    return std::visit(Overloaded{
                          [](const MarkdownBlockKind::Paragraph &p) { return p.text.string(); },
                          [](const MarkdownBlockKind::Heading &h) { return h.text.string(); },
                          [depth](const MarkdownBlockKind::List &l) { return listPlainText(l, depth); },
                          [depth](const MarkdownBlockKind::Quote &q) {
                              // The depth is passed on unchanged: a quote adds neither a mark nor
                              // an indent to what it holds.
                              QStringList parts;
                              for (const MarkdownBlockKind &inner : q.blocks)
                                  parts.append(blockPlainText(inner, depth));
                              return parts.join(blankLine);
                          },
                          [](const MarkdownBlockKind::Code &c) { return c.text; },
                          [](const MarkdownBlockKind::Table &t) {
                              QStringList lines;
                              const auto row = [](const QList<AttributedText> &cells) {
                                  QStringList texts;
                                  for (const AttributedText &cell : cells)
                                      texts.append(cell.string());
                                  return texts.join(QLatin1Char('\t'));
                              };
                              // Skipped when there are no header cells, as an empty line would
                              // otherwise stand above the rows.
                              if (!t.table.header.isEmpty())
                                  lines.append(row(t.table.header));
                              for (const auto &cells : t.table.rows)
                                  lines.append(row(cells));
                              return lines.join(QLatin1Char('\n'));
                          },
                          [](const MarkdownBlockKind::Rule &) { return QString(); },
                      },
                      block.value());
}

QString replyPlainText(const QString &markdown)
{
    QString out;
    // A list cut between chunks (the chunk before keeps its last line feed) goes on at the next line.
    bool listGoesOn = false;
    for (const QString &chunk : MarkdownCache::chunks(markdown)) {
        for (const MarkdownBlockKind &block : MarkdownCache::blocks(chunk)) {
            const QString text = blockPlainText(block, 0);
            // A thematic break gives no text. Leaving before the separator is added keeps it from
            // doubling the blank line between its neighbours.
            if (text.isEmpty())
                continue;
            // The separator goes in front of a block and only after earlier text, so the result
            // neither starts nor ends with one.
            if (!out.isEmpty())
                out += listGoesOn ? QStringLiteral("\n") : blankLine;
            out += text;
            // Only the first block with text in a chunk can continue the list before it; later
            // ones are set off by a blank line.
            listGoesOn = false;
        }
        // With the chunks "- a\n" and "- b", the flag is set after the first, and the result is "•
        // a\n• b" without a blank line between the items.
        listGoesOn = chunk.endsWith(QLatin1Char('\n'));
    }
    return out;
}

QString TurnCopy::plainText(const QStringList &replies)
{
    QStringList parts;
    for (const QString &reply : replies)
        parts.append(replyPlainText(reply));
    return parts.join(blankLine);
}

QString TurnCopy::markdown(const QStringList &replies)
{
    return replies.join(blankLine);
}
