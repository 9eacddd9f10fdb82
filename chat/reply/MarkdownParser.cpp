/*
 * Turns Markdown text into block values by way of a cmark-gfm syntax tree. The entry point first
 * scans the raw lines against fixed budgets, and only text within them reaches the parser. The
 * tree is then converted by block and blocks, which call each other and carry a nesting depth,
 * while inlineText flattens the inline nodes of one block into attributed text. Content past a
 * limit is kept as plain text instead of being dropped. The tree lives only for the length of one
 * parse call, so everything returned holds its own copy of the strings.
 */
#include "chat/reply/MarkdownParser.h"

#include "chat/reply/ReplyPaths.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QByteArray>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// cmark allocates its objects itself, so each must go back through its matching free function;
// these deleters let unique_ptr do that on every return path.
struct ParserFree {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterFree {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

enum class Kind { other, table, tableRow, tableHeader, tableCell, strikethrough };

// The extension node types are known by their names only.
Kind extensionKind(cmark_node *node)
{
    // Core nodes carry no extension and leave here, before any name is compared.
    if (!cmark_node_get_syntax_extension(node))
        return Kind::other;
    const char *name = cmark_node_get_type_string(node);
    if (std::strcmp(name, "table") == 0)
        return Kind::table;
    if (std::strcmp(name, "table_row") == 0)
        return Kind::tableRow;
    if (std::strcmp(name, "table_header") == 0)
        return Kind::tableHeader;
    if (std::strcmp(name, "table_cell") == 0)
        return Kind::tableCell;
    if (std::strcmp(name, "strikethrough") == 0)
        return Kind::strikethrough;
    return Kind::other;
}

QString literal(cmark_node *node)
{
    const char *text = cmark_node_get_literal(node);
    // cmark gives a null pointer for nodes that have no literal; that becomes an empty string.
    return text ? QString::fromUtf8(text) : QString();
}

const TextColor &codeBackground()
{
    static const TextColor colour = TextColor::named(TextColor::Role::secondary, 0.14);
    return colour;
}

// The inline content of a block as attributed text, walked without recursion so that deeply
// nested emphasis cannot exhaust the stack. A soft line break becomes one space, as a reader
// sees it in flowing text; a hard line break becomes a line feed.
AttributedText inlineText(cmark_node *block)
{
    AttributedText out;
    // The marks and link in force inside one open inline container. The bottom entry stands for
    // the block itself and is never popped.
    struct Level {
        quint8 intent = 0;
        std::optional<QUrl> link;
        // The attributes of plain text at this level, made when first needed.
        AttributedText::Attributes text;
    };
    std::vector<Level> levels{Level{0, std::nullopt, AttributedText::plain()}};
    // Builds the attributes at the first text of a level and keeps them, so that later runs at
    // that level share one object and a container with no text of its own builds none.
    const auto textAttributes = [](Level &level) -> const AttributedText::Attributes & {
        if (!level.text) {
            TextAttributes attributes;
            attributes.inlineIntent = level.intent;
            attributes.link = level.link;
            level.text = std::make_shared<const TextAttributes>(std::move(attributes));
        }
        return level.text;
    };
    std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(block));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        // The iterator reports the block itself too, on entry and on exit; neither may push or pop
        // a level.
        if (node == block)
            continue;
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            // Inline HTML is shown as written.
            out.append(literal(node), textAttributes(levels.back()));
            continue;
        case CMARK_NODE_SOFTBREAK:
            out.append(u" ", textAttributes(levels.back()));
            continue;
        case CMARK_NODE_LINEBREAK:
            out.append(u"\n", textAttributes(levels.back()));
            continue;
        case CMARK_NODE_CODE: {
            const QString code = literal(node);
            TextAttributes attributes;
            attributes.inlineIntent = levels.back().intent | InlineIntent::code;
            attributes.link = levels.back().link;
            attributes.background = codeBackground();
            // A code span inside a link keeps that link; only one without a link has its text
            // tried as a path.
            if (!attributes.link)
                attributes.link = pathLinkURL(code);
            out.append(code, attributes);
            continue;
        }
        default:
            break;
        }
        const bool strike = extensionKind(node) == Kind::strikethrough;
        // Nodes of other types count as containers when they have children. The answer is the same
        // on entry and on exit, so every push is matched by one pop.
        const bool container = type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG || type == CMARK_NODE_LINK
            || type == CMARK_NODE_IMAGE || strike || cmark_node_first_child(node) != nullptr;
        if (!container) {
            // Any other leaf with characters.
            if (const char *text = cmark_node_get_literal(node))
                out.append(QString::fromUtf8(text), textAttributes(levels.back()));
            continue;
        }
        if (event == CMARK_EVENT_EXIT) {
            if (levels.size() > 1)
                levels.pop_back();
            continue;
        }
        // A level starts from its parent's marks and link, so nesting adds up: strong text inside
        // emphasis carries both bits. An image adds nothing, and the text inside it is shown like
        // the text around it.
        Level level{levels.back().intent, levels.back().link, nullptr};
        if (type == CMARK_NODE_EMPH)
            level.intent |= InlineIntent::emphasized;
        else if (type == CMARK_NODE_STRONG)
            level.intent |= InlineIntent::stronglyEmphasized;
        else if (strike)
            level.intent |= InlineIntent::strikethrough;
        else if (type == CMARK_NODE_LINK) {
            const char *url = cmark_node_get_url(node);
            // A link with an empty address keeps whatever link was inherited.
            if (url && *url)
                level.link = QUrl(QString::fromUtf8(url));
        }
        // When the container changed nothing, the parent's attributes are shared. They may still
        // be null, in which case the first text at this level makes them.
        if (level.intent == levels.back().intent && level.link == levels.back().link)
            level.text = levels.back().text;
        levels.push_back(std::move(level));
    }
    return out;
}

// Line feeds at the end removed; nothing else.
AttributedText trimmed(AttributedText text)
{
    qsizetype end = text.length();
    while (end > 0 && text.string().at(end - 1) == u'\n')
        --end;
    if (end < text.length())
        text.remove(end, text.length() - end);
    return text;
}

// Every character of a subtree, for containers nested too deep to keep their structure.
QString plainContent(cmark_node *root)
{
    QString out;
    std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        // Leaf nodes have no exit event, so their text is added once, on entry. The line feed
        // after a paragraph or heading keeps neighbouring blocks from running together.
        if (event == CMARK_EVENT_EXIT) {
            if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING)
                out.append(QLatin1Char('\n'));
            continue;
        }
        if (type == CMARK_NODE_SOFTBREAK)
            out.append(QLatin1Char(' '));
        else if (type == CMARK_NODE_LINEBREAK)
            out.append(QLatin1Char('\n'));
        else if (const char *text = cmark_node_get_literal(node))
            out.append(QString::fromUtf8(text));
    }
    return out;
}

// Declared ahead because blocks and block call each other.
std::optional<MarkdownBlockKind> block(cmark_node *node, int depth);

QList<MarkdownBlockKind> blocks(cmark_node *parent, int depth)
{
    QList<MarkdownBlockKind> out;
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
        // A child that yields nothing, such as an empty HTML block, is left out, so the result can
        // be shorter than the list of children.
        if (auto converted = block(child, depth))
            out.append(std::move(*converted));
    }
    return out;
}

MarkdownListItem listItem(cmark_node *node, int ordinal, int depth)
{
    MarkdownListItem item;
    item.ordinal = ordinal;
    // The list hands down its own depth unchanged and the item adds one, so a list and its item
    // together count as one level of nesting.
    item.blocks = blocks(node, depth + 1);
    if (item.blocks.isEmpty())
        return item;
    // Only a paragraph that comes first can carry a checkbox; an item that opens with code or
    // another list stays an ordinary one.
    const auto *paragraph = item.blocks.first().as<MarkdownBlockKind::Paragraph>();
    if (!paragraph)
        return item;
    const QString &plain = paragraph->text.string();
    std::optional<bool> checked;
    // The space after the bracket is part of the marker: "[x] done" is a checked item reading
    // "done", while "[x]done" stays as written.
    if (plain.startsWith(QStringLiteral("[ ] ")))
        checked = false;
    else if (plain.startsWith(QStringLiteral("[x] ")) || plain.startsWith(QStringLiteral("[X] ")))
        checked = true;
    if (checked) {
        // Taken out as a separate value first, because `paragraph` points into the very element
        // that the next line overwrites.
        AttributedText rest = paragraph->text.mid(4);
        item.blocks.first() = MarkdownBlockKind::Paragraph{std::move(rest)};
        item.checked = checked;
    }
    return item;
}

MarkdownTable table(cmark_node *node)
{
    MarkdownTable out;
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
    const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
    for (uint16_t i = 0; i < columns; ++i) {
        // cmark describes each column by a letter; anything but 'c' or 'r', a column without a
        // stated alignment included, becomes leading.
        const uint8_t a = alignments ? alignments[i] : 0;
        out.alignments.append(a == 'c'       ? MarkdownTable::Alignment::center
                                  : a == 'r' ? MarkdownTable::Alignment::trailing
                                             : MarkdownTable::Alignment::leading);
    }
    for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
        QList<AttributedText> cells;
        // Every cell keeps its column, an empty one included.
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
            cells.append(trimmed(inlineText(cell)));
        const Kind kind = extensionKind(row);
        if (kind == Kind::tableHeader || (kind == Kind::tableRow && cmark_gfm_extensions_get_table_row_is_header(row)))
            out.header = std::move(cells);
        else
            out.rows.append(std::move(cells));
    }
    return out;
}

std::optional<MarkdownBlockKind> block(cmark_node *node, int depth)
{
    const cmark_node_type type = cmark_node_get_type(node);
    const bool container = type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST;
    // This check bounds the recursion even where the line scan cannot see the nesting. Three lines
    // that each open one list marker, each indented further than the last, count one level apiece
    // there but are three levels deep in the tree.
    if (container && depth >= MarkdownParser::maxNesting)
        return MarkdownBlockKind::Paragraph{trimmed(AttributedText(plainContent(node)))};

    switch (type) {
    case CMARK_NODE_PARAGRAPH:
        return MarkdownBlockKind::Paragraph{trimmed(inlineText(node))};
    case CMARK_NODE_HEADING:
        return MarkdownBlockKind::Heading{cmark_node_get_heading_level(node), trimmed(inlineText(node))};
    case CMARK_NODE_CODE_BLOCK: {
        std::optional<QString> language;
        int fenceLength = 0, fenceOffset = 0;
        char fenceCharacter = 0;
        if (cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceCharacter)) {
            // The whole info string is kept, not just its first word. Indented code, and a fence
            // with no info, leave the language absent.
            const char *info = cmark_node_get_fence_info(node);
            if (info && *info)
                language = QString::fromUtf8(info);
        }
        QString code = literal(node);
        // Drops only the line feed that ends the last code line; blank lines at the end of the
        // code stay.
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        return MarkdownBlockKind::Code{language, code};
    }
    case CMARK_NODE_BLOCK_QUOTE:
        return MarkdownBlockKind::Quote{blocks(node, depth + 1)};
    case CMARK_NODE_LIST: {
        MarkdownBlockKind::List list;
        list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        // Items are numbered by counting on from the first, whatever the source says: items
        // written 3, 7, 7 become 3, 4, 5. A bulleted list has no start of its own and counts from
        // 1.
        const int start = list.ordered ? cmark_node_get_list_start(node) : 1;
        int index = 0;
        for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item))
            list.items.append(listItem(item, start + index++, depth));
        return list;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        return MarkdownBlockKind::Rule{};
    case CMARK_NODE_HTML_BLOCK: {
        // Raw HTML is shown as the text it is.
        const AttributedText text = trimmed(AttributedText(literal(node)));
        if (text.isEmpty())
            return std::nullopt;
        return MarkdownBlockKind::Paragraph{text};
    }
    default:
        break;
    }
    if (extensionKind(node) == Kind::table) {
        // Every row has a cell for each column: past the budgets the table is its plain text.
        qsizetype rows = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row))
            ++rows;
        const qsizetype columns = cmark_gfm_extensions_get_table_columns(node);
        // Tested before table() makes an attributed text for each cell. The header is among the
        // rows, so 10 columns with a header and 50 body rows count as 510 cells.
        if (columns > MarkdownParser::maxColumns || columns * rows > MarkdownParser::maxCells)
            return MarkdownBlockKind::Paragraph{trimmed(AttributedText(plainContent(node)))};
        return MarkdownBlockKind::Table{table(node)};
    }
    // Anything else that holds blocks shows them as a quote; with only text, as a paragraph.
    QList<MarkdownBlockKind> inner = blocks(node, depth + 1);
    if (!inner.isEmpty())
        return MarkdownBlockKind::Quote{std::move(inner)};
    const AttributedText text = inlineText(node);
    if (text.isEmpty())
        return std::nullopt;
    return MarkdownBlockKind::Paragraph{trimmed(text)};
}

void registerExtensions()
{
    static std::once_flag once;
    // Concurrent first calls wait here until the registration is complete, so no thread goes on to
    // look up an extension too early.
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

} // namespace

namespace {

bool isIndentChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The containers a line opens at its start: quote marks and list markers, each after any spaces.
int lineNesting(QStringView line)
{
    // Judges by the characters alone, with no knowledge of the lines before. "> - 1. a" gives 3:
    // the quote mark, the bullet and the number each add one, and the letter ends the count. "- -
    // -" gives 2 although it is a rule.
    int depth = 0;
    qsizetype at = 0;
    const qsizetype n = line.size();
    while (true) {
        while (at < n && isIndentChar(line[at]))
            ++at;
        if (at >= n)
            return depth;
        const QChar c = line[at];
        if (c == u'>') {
            ++depth;
            ++at;
            continue;
        }
        if ((c == u'-' || c == u'*' || c == u'+') && at + 1 < n && isIndentChar(line[at + 1])) {
            ++depth;
            at += 2;
            continue;
        }
        qsizetype digits = 0;
        // Reading stops at ten digits, which is already too many: a Markdown list number has at
        // most nine, so a longer run is ordinary text.
        while (at + digits < n && digits < 10 && line[at + digits].isDigit())
            ++digits;
        if (digits > 0 && digits < 10 && at + digits + 1 < n && (line[at + digits] == u'.' || line[at + digits] == u')')
            && isIndentChar(line[at + digits + 1])) {
            ++depth;
            at += digits + 2;
            continue;
        }
        return depth;
    }
}

// A table's delimiter row ("|---|:-:|"): only pipes, dashes, colons and spaces, with a pipe and a
// dash. Its number of columns, or 0 for any other line.
int delimiterColumns(QStringView line)
{
    // A dash or colon opens a column and only a pipe closes it, so spaces inside a cell do not
    // split it. "|---|:-:|" gives 2; "---" has no pipe and gives 0, since it may be a rule or a
    // heading's underline. A carriage return is let through because lines are cut at the line feed
    // only.
    bool pipe = false;
    int columns = 0;
    bool inCell = false;
    for (const QChar c : line) {
        if (c == u'|') {
            pipe = true;
            inCell = false;
        } else if (c == u'-' || c == u':') {
            if (!inCell)
                ++columns;
            inCell = true;
        } else if (!isIndentChar(c) && c != u'\r') {
            return 0;
        }
    }
    return pipe ? columns : 0;
}

bool isFenceLine(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && isIndentChar(line[at]))
        ++at;
    const QStringView rest = line.mid(at);
    return rest.startsWith(u"```") || rest.startsWith(u"~~~");
}

} // namespace

bool MarkdownParser::withinBudgets(QStringView text)
{
    // Walks the text once without building anything, so that input past a budget is turned away
    // before cmark does any work on it.
    qsizetype length = 0;
    qsizetype brackets = 0;
    bool inFence = false;
    // Above zero while the scan is inside a table; it then holds the column count of the last
    // delimiter row.
    int tableColumns = 0;
    qsizetype tableRows = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // The bound includes n, so the empty piece after a final line feed is visited as well. The
    // loop still ends, because the last line moves `start` to n + 1.
    while (start <= n) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        if (isFenceLine(line)) {
            inFence = !inFence;
            continue;
        }
        // Lines inside a fence are literal text, so they count towards no budget, however long or
        // full of brackets they are.
        if (inFence)
            continue;
        length += line.size() + 1;
        if (length > maxLength)
            return false;
        if (lineNesting(line) > maxNesting)
            return false;
        qsizetype pipes = 0;
        bool blank = true;
        for (const QChar c : line) {
            if (c == u'[')
                ++brackets;
            else if (c == u'|')
                ++pipes;
            if (blank && !c.isSpace())
                blank = false;
        }
        // The bracket count runs on over all lines outside fences; it does not start again at each
        // line.
        if (brackets > maxBrackets)
            return false;
        if (const int columns = delimiterColumns(line); columns > 0) {
            if (columns > maxColumns)
                return false;
            // The header line has already gone by when the delimiter row is met, so the table
            // starts with one row counted.
            tableColumns = columns;
            tableRows = 1; // the header
        } else if (tableColumns > 0) {
            // A blank line ends a table, and the lines after it are free of the cell count until
            // another delimiter row.
            if (blank) {
                tableColumns = 0;
                continue;
            }
            // A row with outer pipes has one pipe more than it has columns, as "|a|b|" has three
            // for two, hence the + 1. Each further line adds a full row, since short rows are
            // filled up to the table's width: with 4 columns, the tenth line after the delimiter
            // row brings the count to 4 * 11 = 44.
            if (pipes > maxColumns + 1 || tableColumns * ++tableRows > maxCells)
                return false;
        }
    }
    return true;
}

QList<MarkdownBlockKind> MarkdownParser::parse(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Past a budget the text is shown as it is written, as a block of plain text.
    if (!withinBudgets(text))
        return {MarkdownBlockKind::Code{std::nullopt, text}};
    registerExtensions();
    std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    if (parser) {
        // Extensions must be attached before the text is fed; without them, tables and struck-out
        // text would come out as ordinary characters.
        for (const char *name : {"table", "strikethrough"}) {
            if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
        // cmark takes UTF-8 and a length in bytes, so the size comes from the converted array: "é"
        // is one QChar but two bytes.
        const QByteArray utf8 = text.toUtf8();
        cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        // The finished tree belongs to the caller, apart from the parser, and needs its own
        // release. It must outlive the call to blocks, which reads strings straight from its
        // nodes.
        std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
        if (root)
            return blocks(root.get(), 0);
    }
    // Reached only when cmark gives no parser or no tree; the reader then still gets the text,
    // unformatted.
    return {MarkdownBlockKind::Paragraph{AttributedText(text)}};
}
