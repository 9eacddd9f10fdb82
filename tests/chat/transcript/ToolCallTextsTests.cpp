// What a tool call card shows in its header and its open body.

#include "TranscriptTestSupport.h"

#include "chat/transcript/ToolCallTexts.h"

#include <gtest/gtest.h>

namespace {

// Builds tool calls field by field and checks the texts and marks derived from them. Title,
// detail, kind and output decide the header, the status decides the mark, and toolCallBody works
// out the output, its footer and the fetch row. Many tests change one item step by step, so a
// later check depends on the fields set before it. The helper leaves status, detail and output for
// each test to fill in.
ToolCallItem call(std::optional<QString> kind = std::nullopt, QString title = QStringLiteral("do it"))
{
    ToolCallItem item;
    item.id = QStringLiteral("tool:1");
    item.kind = std::move(kind);
    item.title = std::move(title);
    return item;
}

// The text has no line feed at its end, so n lines hold n - 1 of them.
QString lines(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("line %1").arg(i);
    return list.join(u'\n');
}

} // namespace

TEST(ToolCallTexts, TitlesLoseTheirBackticks)
{
    // Bare backticks go, single or doubled, but an escaped one loses only its backslash and stays
    // as a backtick.
    const std::pair<const char *, const char *> cases[] = {
        {"`npm test`", "npm test"},
        {"echo \\`date\\`", "echo `date`"},
        {"  `ls`  \n", "ls"},
        {"run ``make``", "run make"},
    };
    for (const auto &[title, cleaned] : cases)
        EXPECT_EQ(cleanedTitle(QString::fromUtf8(title)), QString::fromUtf8(cleaned)) << title;
}

TEST(ToolCallTexts, HeaderTitleAndSubtitle)
{
    ToolCallItem plain = call(QStringLiteral("execute"), QStringLiteral("`npm test`"));
    EXPECT_EQ(headerTitle(plain), QStringLiteral("npm test"));
    EXPECT_EQ(headerSubtitle(plain), std::nullopt);

    ToolCallItem described = plain;
    // A detail takes over the title, and the cleaned command moves down to the subtitle.
    described.detail = QStringLiteral("Run the tests");
    EXPECT_EQ(headerTitle(described), QStringLiteral("Run the tests"));
    EXPECT_EQ(headerSubtitle(described), QStringLiteral("npm test"));

    ToolCallItem review = call(QStringLiteral("think"), QStringLiteral("Guardian Review"));
    // The subtitle comes from the "Action:" line, without the words "shell exec" before the
    // command.
    review.output = QStringLiteral("Verdict: no\nAction: shell exec rm -rf build\n");
    EXPECT_EQ(headerTitle(review), QStringLiteral("Guardian Review"));
    EXPECT_EQ(headerSubtitle(review), QStringLiteral("rm -rf build"));
    // The same kind, "think", has the brain symbol for other calls, so the review is told apart by
    // more than its kind.
    EXPECT_EQ(kindSymbol(review), QStringLiteral("checkmark.shield"));
    review.output.reset();
    EXPECT_EQ(headerSubtitle(review), std::nullopt);
}

TEST(ToolCallTexts, KindSymbolsAndStatusMarks)
{
    // Kinds match in exact case: "Execute" gets the general symbol, just like a call without a
    // kind.
    const std::pair<std::optional<QString>, const char *> symbols[] = {
        {QStringLiteral("execute"), "terminal"},
        {QStringLiteral("edit"), "pencil"},
        {QStringLiteral("delete"), "trash"},
        {QStringLiteral("move"), "arrow.right.doc.on.clipboard"},
        {QStringLiteral("read"), "doc.text"},
        {QStringLiteral("search"), "magnifyingglass"},
        {QStringLiteral("fetch"), "globe"},
        {QStringLiteral("think"), "brain"},
        {QStringLiteral("Execute"), "wrench.and.screwdriver"},
        {std::nullopt, "wrench.and.screwdriver"},
    };
    for (const auto &[kind, symbol] : symbols)
        EXPECT_EQ(kindSymbol(call(kind)), QString::fromLatin1(symbol)) << kind.value_or(QStringLiteral("none")).toStdString();

    const std::pair<std::optional<QString>, ToolStatusMark> marks[] = {
        {QStringLiteral("completed"), ToolStatusMark::completed},
        {QStringLiteral("failed"), ToolStatusMark::failed},
        {QStringLiteral("cancelled"), ToolStatusMark::working},
        {std::nullopt, ToolStatusMark::working},
    };
    for (const auto &[status, mark] : marks) {
        ToolCallItem item = call();
        item.status = status;
        EXPECT_EQ(statusMark(item), mark);
    }
}

TEST(ToolCallTexts, OutputFooterOffersShowAllFromSeventeenLinesOrTheFetchOfAShortenedOutput)
{
    ToolCallItem item = call(QStringLiteral("execute"));
    item.output = lines(16);
    EXPECT_EQ(toolCallBody(item).footer, ToolCallBody::Footer::none);
    EXPECT_EQ(toolCallBody(item).outputLines, 16);
    // A line feed at the end opens one more line, which takes the output from 16 to 17 and over
    // the limit.
    item.output = lines(16) + QStringLiteral("\n");
    EXPECT_EQ(toolCallBody(item).outputLines, 17);
    EXPECT_EQ(toolCallBody(item).footer, ToolCallBody::Footer::showAll);

    // With this number set, fetching the whole output goes before showing all lines, and it is
    // offered even when the text at hand is short.
    item.trimmedSeq = 42;
    EXPECT_EQ(toolCallBody(item).footer, ToolCallBody::Footer::wholeOutput);
    item.output = QStringLiteral("short");
    EXPECT_EQ(toolCallBody(item).footer, ToolCallBody::Footer::wholeOutput);
    EXPECT_FALSE(toolCallBody(item).fetchRow);

    // With no output left there is nothing to put a footer under, so the body asks for a fetch
    // row. That row needs the number too: without it, the last check finds none.
    item.output.reset();
    const ToolCallBody body = toolCallBody(item);
    EXPECT_EQ(body.output, std::nullopt);
    EXPECT_TRUE(body.fetchRow);
    item.trimmedSeq.reset();
    EXPECT_FALSE(toolCallBody(item).fetchRow);
}

TEST(ToolCallTexts, OutputLosesItsFence)
{
    ToolCallItem item = call(QStringLiteral("execute"));
    // Both fence lines go, the opening one together with its language word.
    item.output = QStringLiteral("```bash\nls\nmake\n```");
    EXPECT_EQ(toolCallBody(item).output, QStringLiteral("ls\nmake"));
    // A lone fence leaves an empty output, which still counts as one line.
    item.output = QStringLiteral("```");
    EXPECT_EQ(toolCallBody(item).output, QString());
    EXPECT_EQ(toolCallBody(item).outputLines, 1);
    // An empty output is still an output.
    item.output = QString();
    EXPECT_TRUE(toolCallBody(item).output.has_value());
}

TEST(ToolCallTexts, ACommandOverTwelveLinesGetsItsShowAll)
{
    // The command is the title of the call. Twelve lines are shown without an offer, and from
    // thirteen on the body carries the full count.
    ToolCallItem item = call(QStringLiteral("execute"), lines(12));
    EXPECT_EQ(toolCallBody(item).commandShowAllLines, std::nullopt);
    item.title = lines(13);
    EXPECT_EQ(toolCallBody(item).commandShowAllLines, 13);
}
