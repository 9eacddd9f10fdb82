// Replies built into pieces and runs: chunks, gaps, paragraph styles, lists, quotes, inline text
// and the links of file paths.

#include "ReplyTestSupport.h"

#include "chat/reply/MarkdownCache.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyTextActions.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Style = ReplyBuilder::Style;
const Style style;

QList<ReplyPiece> build(const QString &markdown, const QSet<QString> &cards = {})
{
    return ReplyBuilder::pieces(markdown, cards, style);
}

QStringList ids(const QList<ReplyPiece> &pieces)
{
    QStringList out;
    for (const auto &piece : pieces)
        out << piece.id();
    return out;
}

AttributedText runText(const ReplyPiece &piece)
{
    const auto *text = piece.as<ReplyPiece::Text>();
    EXPECT_TRUE(text) << piece.id().toStdString();
    return text ? text->run.text() : AttributedText();
}

// The attributes at the first occurrence of `word` in the text.
const TextAttributes &at(const AttributedText &text, const char *word)
{
    const qsizetype index = text.string().indexOf(QString::fromUtf8(word));
    EXPECT_GE(index, 0) << word;
    return text.attributesAt(index);
}

TextFont font(double size, TextFont::Weight weight = TextFont::Weight::regular, bool italic = false)
{
    return TextFont{TextFont::Design::system, size, weight, italic};
}

} // namespace

TEST(ReplyBuilder, PiecesRunsAndGaps)
{
    EXPECT_TRUE(build(QString()).isEmpty());
    EXPECT_TRUE(build(QStringLiteral("[ref]: https://x.org")).isEmpty());

    const auto code = build(QStringLiteral("```sh\nls\n```"));
    ASSERT_EQ(ids(code), QStringList{QStringLiteral("code-c0.b0")});
    EXPECT_EQ(code[0].gap(), 0);
    EXPECT_EQ(code[0].indent(), 0);
    EXPECT_EQ(*code[0].as<ReplyPiece::Code>(), (ReplyPiece::Code{QStringLiteral("sh"), QStringLiteral("ls")}));

    // Paragraphs of two chunks with nothing between them share one run.
    const auto joined = build(QStringLiteral("First.\n\nSecond."));
    ASSERT_EQ(ids(joined), QStringList{QStringLiteral("text-c0.b0")});
    const ReplyRun &run = joined[0].as<ReplyPiece::Text>()->run;
    EXPECT_EQ(run.text().string(), QStringLiteral("First.\nSecond."));
    EXPECT_EQ(run.chunks.toList(), (QList<ReplyRun::ChunkRecord>{{QStringLiteral("First."), 0}, {QStringLiteral("Second."), 7}}));
    EXPECT_EQ(run.text().attributesAt(7).block, QStringLiteral("c1.b0"));

    const auto split = build(QStringLiteral("Before.\n```\ncode\n```\nAfter."));
    ASSERT_EQ(ids(split),
              (QStringList{QStringLiteral("text-c0.b0"), QStringLiteral("code-c0.b1"), QStringLiteral("text-c0.b2")}));
    EXPECT_EQ(split[0].gap(), 0);
    EXPECT_EQ(split[1].gap(), style.blockSpacing);
    EXPECT_EQ(split[2].gap(), style.blockSpacing);
    EXPECT_EQ(runText(split[0]).string(), QStringLiteral("Before."));

    // A heading that opens a run gives the run its spacing before; inside the run it is 0.
    const auto heading = build(QStringLiteral("# Title\nbody"));
    EXPECT_EQ(heading[0].gap(), 6);
    EXPECT_EQ(runText(heading[0]).attributesAt(0).paragraph->paragraphSpacingBefore, 0);
    const auto later = build(QStringLiteral("```\nx\n```\n\n## Next"));
    EXPECT_EQ(later[1].gap(), style.blockSpacing + 6);

    // A single heading chunk joining an open run still adds its chunk record.
    const auto records = build(QStringLiteral("Text.\n\n### Small"));
    EXPECT_EQ(records[0].as<ReplyPiece::Text>()->run.chunks.size(), 2);
    EXPECT_EQ(runText(records[0]).attributesAt(6).paragraph->paragraphSpacingBefore, 2);
}

TEST(ReplyBuilder, ChunksAreBuiltOnceAndCardsChangeOnlyTheirChunk)
{
    ReplyBuilder::clearCache();
    QStringList paragraphs;
    for (int i = 0; i < 11; ++i)
        paragraphs << QStringLiteral("Paragraph %1.").arg(i);
    const QString reply = paragraphs.join(QStringLiteral("\n\n"));
    build(reply);
    EXPECT_EQ(ReplyBuilder::cachedCount(), 11);
    build(reply, {QStringLiteral("c1.b0")});
    EXPECT_EQ(ReplyBuilder::cachedCount(), 12);
    const auto pieces = build(reply, {QStringLiteral("c1.b0")});
    EXPECT_EQ(ReplyBuilder::cachedCount(), 12);
    EXPECT_EQ(ids(pieces),
              (QStringList{QStringLiteral("text-c0.b0"), QStringLiteral("cards-c1.b0"), QStringLiteral("text-c2.b0")}));
}

TEST(ReplyBuilder, TheCacheCountsTheAttributesItsTextsOwn)
{
    // A paragraph of links and code spans: a run with attributes of its own per mark.
    QString chunk;
    for (int i = 0; i < 40; ++i)
        chunk += QStringLiteral("see [note %1](https://host.test/%1) and `code %1`, ").arg(i);
    ReplyBuilder::clearCache();
    build(chunk);
    ASSERT_EQ(ReplyBuilder::cachedCount(), 1);
    qsizetype owned = 0;
    const AttributedText text = runText(build(chunk)[0]);
    for (qsizetype i = 0; i < text.runCount(); ++i)
        owned += text.run(i).attributes != AttributedText::plain().get() ? 1 : 0;
    EXPECT_GE(owned, 80);
    EXPECT_GE(ReplyBuilder::cachedBytes(), owned * qsizetype(sizeof(TextAttributes)));
    EXPECT_LT(AttributedText(QStringLiteral("plain words")).approximateBytes(), qsizetype(sizeof(TextAttributes)));
}

TEST(ReplyBuilder, HeadingsAndParagraphStyles)
{
    const auto pieces = build(QStringLiteral("# Big\n### Small\ntext"));
    const AttributedText text = runText(pieces[0]);
    EXPECT_EQ(at(text, "Big").font, font(18, TextFont::Weight::semibold));
    EXPECT_EQ(at(text, "Small").font, font(14, TextFont::Weight::semibold));
    EXPECT_EQ(at(text, "Small").paragraph->paragraphSpacingBefore, 2);
    EXPECT_EQ(at(text, "text").paragraph->paragraphSpacing, 6);
    EXPECT_EQ(at(text, "text").paragraph->lineSpacing, 6);

    Style tight = style;
    tight.blockSpacing = 4;
    const auto small = ReplyBuilder::pieces(QStringLiteral("a"), {}, tight);
    EXPECT_EQ(runText(small[0]).attributesAt(0).paragraph->paragraphSpacing, 0);
}

TEST(ReplyBuilder, ListsMarkersAndTabs)
{
    const AttributedText ordered = runText(build(QStringLiteral("3. three\n4. four"))[0]);
    EXPECT_TRUE(ordered.string().startsWith(QStringLiteral("\t3.\tthree\n\t4.\tfour")));
    const ParagraphStyle first = *at(ordered, "three").paragraph;
    EXPECT_EQ(first.tabStops, (QList<TextTab>{{TextTab::Alignment::right, 22}, {TextTab::Alignment::left, 28}}));
    EXPECT_EQ(first.firstLineHeadIndent, 0);
    EXPECT_EQ(first.headIndent, 28);
    EXPECT_EQ(at(ordered, "3.").foreground, TextColor::named(TextColor::Role::secondaryLabel));
    EXPECT_EQ(at(ordered, "3.").block, QStringLiteral("c0.b0.i0"));
    EXPECT_EQ(at(ordered, "3.").leaf, QString());
    EXPECT_EQ(at(ordered, "three").leaf, QStringLiteral("c0.b0.i0.b0"));
    EXPECT_EQ(at(ordered, "three").paragraph->paragraphSpacing, 0);

    const AttributedText nested = runText(build(QStringLiteral("- outer\n  - inner\n    - deeper"))[0]);
    EXPECT_TRUE(nested.string().contains(QStringLiteral("\t\u25E6\tinner")));
    EXPECT_TRUE(nested.string().contains(QStringLiteral("\t\u25AA\uFE0E\tdeeper")));
    EXPECT_EQ(at(nested, "inner").paragraph->tabStops,
              (QList<TextTab>{{TextTab::Alignment::center, 28 + 11}, {TextTab::Alignment::left, 28 + 28}}));
    EXPECT_EQ(at(nested, "inner").block, QStringLiteral("c0.b0.i0.b1.i0"));

    // An item whose first block is code: the marker alone, then the code piece in the item.
    const auto item = build(QStringLiteral("- ```\n  x\n  ```"));
    ASSERT_EQ(ids(item), (QStringList{QStringLiteral("text-c0.b0.i0"), QStringLiteral("code-c0.b0.i0.b0")}));
    EXPECT_EQ(runText(item[0]).string(), QStringLiteral("\t\u2022\t"));
    EXPECT_EQ(item[1].host(), QStringLiteral("c0.b0.i0"));
    EXPECT_EQ(item[1].indent(), 28);

    // An empty item adds nothing; a task item gets its box.
    const AttributedText tasks = runText(build(QStringLiteral("-\n- [x] done"))[0]);
    EXPECT_EQ(tasks.string(), QStringLiteral("\t\uFFFC\tdone"));
    const auto &box = tasks.attributesAt(1);
    ASSERT_TRUE(box.attachment);
    EXPECT_EQ(box.attachment->symbol, QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(box.attachment->tint, TextColor::named(TextColor::Role::controlAccent));
    EXPECT_EQ(box.attachment->fallback, QStringLiteral("\u2611\uFE0E"));
    EXPECT_EQ(box.attachment->offset, 14 * -0.18);
    EXPECT_EQ(box.block, QStringLiteral("c0.b0.i1"));
}

TEST(ReplyBuilder, QuotesAndTheirBars)
{
    const AttributedText two = runText(build(QStringLiteral("> one\n>\n> two"))[0]);
    EXPECT_EQ(at(two, "one").quote, QList<double>{0});
    EXPECT_EQ(at(two, "two").quote, QList<double>{0});
    EXPECT_EQ(at(two, "one").quoteGoesOn, QList<double>{0});
    EXPECT_FALSE(at(two, "two").quoteGoesOn);
    EXPECT_EQ(at(two, "one").foreground, TextColor::named(TextColor::Role::secondaryLabel));
    EXPECT_EQ(at(two, "one").paragraph->headIndent, 13);
    EXPECT_EQ(at(two, "one").block, QStringLiteral("c0.b0.b0"));

    const AttributedText apart = runText(build(QStringLiteral("> one\n\n> two"))[0]);
    EXPECT_FALSE(at(apart, "one").quoteGoesOn);

    const AttributedText nested = runText(build(QStringLiteral("> outer\n>\n> > inner"))[0]);
    EXPECT_EQ(at(nested, "inner").quote, (QList<double>{0, 13}));
    EXPECT_EQ(at(nested, "outer").quoteGoesOn, QList<double>{0});

    const auto code = build(QStringLiteral("> before\n>\n> ```\n> x\n> ```\n>\n> after"));
    ASSERT_EQ(ids(code),
              (QStringList{QStringLiteral("text-c0.b0.b0"), QStringLiteral("code-c0.b0.b1"), QStringLiteral("text-c0.b0.b2")}));
    EXPECT_EQ(code[1].indent(), 13);
    EXPECT_FALSE(runText(code[0]).attributesAt(0).quoteGoesOn);
}

TEST(ReplyBuilder, FileCardStrips)
{
    const auto top = build(QStringLiteral("Names a file.\n```\nx\n```"), {QStringLiteral("c0.b0")});
    ASSERT_EQ(ids(top), (QStringList{QStringLiteral("text-c0.b0"), QStringLiteral("cards-c0.b0"), QStringLiteral("code-c0.b1")}));
    EXPECT_EQ(top[1].gap(), 0);
    EXPECT_EQ(top[1].indent(), 0);
    EXPECT_EQ(top[2].gap(), style.blockSpacing);

    EXPECT_EQ(ids(build(QStringLiteral("- a\n\n  b"), {QStringLiteral("c0.b0.i0.b1")})),
              QStringList{QStringLiteral("text-c0.b0.i0")});
    const auto deep = build(QStringLiteral("- a\n  - b\n    - c"), {QStringLiteral("c0.b0.i0.b1.i0.b1.i0")});
    ASSERT_EQ(ids(deep).size(), 2);
    EXPECT_EQ(deep[1].id(), QStringLiteral("cards-c0.b0.i0.b1.i0.b1.i0"));
    EXPECT_EQ(deep[1].indent(), 28 * 3);
}

TEST(ReplyBuilder, InlineText)
{
    const AttributedText text = runText(build(QStringLiteral("plain **strong** *em* ~~gone~~ `code` [site](https://x.org)"))[0]);
    EXPECT_EQ(at(text, "plain").font, font(14));
    EXPECT_EQ(at(text, "strong").font, font(14, TextFont::Weight::semibold));
    EXPECT_EQ(at(text, "em").font, font(14, TextFont::Weight::regular, true));
    EXPECT_EQ(at(text, "gone").font, font(14));
    EXPECT_TRUE(at(text, "gone").strikethrough);
    EXPECT_EQ(at(text, "code").font, (TextFont{TextFont::Design::monospaced, 14 * 0.92, TextFont::Weight::regular, false}));
    EXPECT_EQ(at(text, "code").background, ReplyBuilder::codeBackground());
    EXPECT_EQ(at(text, "site").link, QUrl(QStringLiteral("https://x.org")));
    EXPECT_EQ(at(text, "site").foreground, TextColor::named(TextColor::Role::label));
    EXPECT_EQ(at(text, "plain").block, QStringLiteral("c0.b0"));
    EXPECT_EQ(at(text, "plain").leaf, QStringLiteral("c0.b0"));

    const AttributedText heading = runText(build(QStringLiteral("# With `code`"))[0]);
    EXPECT_NEAR(at(heading, "code").font->pointSize, 16.56, 1e-9);

    const AttributedText breaks = runText(build(QStringLiteral("one  \ntwo"))[0]);
    EXPECT_EQ(breaks.string(), QStringLiteral("one\u2028two"));
}

TEST(ReplyBuilder, PathLinks)
{
    const AttributedText text = runText(
        build(QStringLiteral("Open `src/app.ts:42` or /tmp/out.csv, not [`/etc/a.txt`](https://x.org)."))[0]);
    const TextAttributes &span = at(text, "src/app.ts");
    EXPECT_EQ(span.foreground, TextColor::named(TextColor::Role::link));
    EXPECT_EQ(span.link->toString(QUrl::FullyEncoded), QStringLiteral("src/app.ts:42"));
    const qsizetype after = text.string().indexOf(QStringLiteral("42")) + 2;
    EXPECT_EQ(text.string().mid(after, 2), QStringLiteral("\u2009\uFFFC"));
    EXPECT_EQ(text.attributesAt(after + 1).attachment->symbol, QStringLiteral("folder"));
    EXPECT_EQ(text.attributesAt(after).link, showInFilesURL(QStringLiteral("src/app.ts:42")));
    EXPECT_EQ(text.attributesAt(after).leaf, QStringLiteral("c0.b0"));

    // A bare path links exactly its own characters and keeps the label colour.
    const qsizetype csv = text.string().indexOf(QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(text.attributesAt(csv).link->toString(QUrl::FullyEncoded), QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(text.attributesAt(csv + 11).link, text.attributesAt(csv).link);
    EXPECT_FALSE(text.attributesAt(csv + 12).link);
    EXPECT_FALSE(text.attributesAt(csv - 1).link);
    EXPECT_EQ(text.attributesAt(csv).foreground, TextColor::named(TextColor::Role::label));

    // A code span linked to the web gets no folder link and keeps its Markdown link.
    EXPECT_EQ(at(text, "/etc/a.txt").link, QUrl(QStringLiteral("https://x.org")));
    EXPECT_EQ(text.string().count(QChar(0xFFFC)), 1);

    // Links made from paths are percent-encoded for the URL path.
    const AttributedText spaced = runText(build(QStringLiteral("See ~/My%Docs/r\u00E9sum\u00E9.pdf now"))[0]);
    EXPECT_EQ(at(spaced, "~/My").link->toString(QUrl::FullyEncoded), QStringLiteral("~/My%25Docs/r%C3%A9sum%C3%A9.pdf"));

    // A folder named in a code span gets the folder link but no path link.
    const AttributedText folder = runText(build(QStringLiteral("in `src/components/`"))[0]);
    EXPECT_FALSE(at(folder, "src/").link);
    EXPECT_EQ(folder.string().count(QChar(0xFFFC)), 1);
}

TEST(ReplyBuilder, AStreamingReplyRebuildsOnlyItsTail)
{
    MarkdownCache::clear();
    ReplyBuilder::clearCache();
    const QString reply = QStringLiteral("A paragraph of the reply with `code` and **bold** words.\n\n").repeated(40);
    build(reply.left(reply.size() / 2));
    const qsizetype before = ReplyBuilder::cachedCount();
    for (qsizetype n = reply.size() / 2 + 1; n <= reply.size() / 2 + 40; ++n)
        build(reply.left(n));
    // Forty growing versions of one last chunk: one new cache entry each, nothing else rebuilt.
    EXPECT_EQ(ReplyBuilder::cachedCount(), before + 40);
}

TEST(ReplyBuilder, AGrowingReplyBuildsAsAFreshOneWould)
{
    // Random Markdown grown character by character: every version built while streaming (from
    // the last split and build) equals the same text built with nothing remembered; and so do
    // versions changed in the middle, which share only some leading chunks with those before.
    const QStringList tokens = {
        QStringLiteral("# "),
        QStringLiteral("## "),
        QStringLiteral("- "),
        QStringLiteral("1. "),
        QStringLiteral("> "),
        QStringLiteral("```"),
        QStringLiteral("~~~"),
        QStringLiteral("`"),
        QStringLiteral("**"),
        QStringLiteral("*"),
        QStringLiteral("~~"),
        QStringLiteral("[a](b)"),
        QStringLiteral("---"),
        QStringLiteral("\n"),
        QStringLiteral("\n\n"),
        QStringLiteral("  "),
        QStringLiteral("word "),
        QStringLiteral("src/a.ts:3"),
        QStringLiteral("/tmp/x.pdf"),
        QStringLiteral("[ ] "),
        QStringLiteral("[x] "),
        QStringLiteral("\t"),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"),
    };
    QRandomGenerator random(15);
    for (int round = 0; round < 12; ++round) {
        QString text;
        for (int i = 0; i < 45; ++i)
            text += tokens[random.bounded(int(tokens.size()))];
        const QSet<QString> cards = {QStringLiteral("c1.b0"), QStringLiteral("c2.b0.i0")};
        MarkdownCache::clear();
        ReplyBuilder::clearCache();
        QList<QList<ReplyPiece>> streamed;
        QString version;
        for (const QChar c : text) {
            version += c;
            streamed.append(build(version, cards));
        }
        // Versions changed in the middle, built while the streamed ones are remembered.
        QList<QString> edited;
        QList<QList<ReplyPiece>> built;
        for (int e = 0; e < 8; ++e) {
            QString changed = text;
            changed[random.bounded(int(text.size()))] = QLatin1Char(e % 2 ? '\n' : 'Z');
            edited.append(changed);
            built.append(build(changed, cards));
        }
        for (qsizetype n = 1; n <= text.size(); ++n) {
            MarkdownCache::clear();
            ReplyBuilder::clearCache();
            ASSERT_EQ(streamed[n - 1], build(text.left(n), cards)) << round << " at " << n << ": " << text.left(n).toStdString();
        }
        for (qsizetype e = 0; e < edited.size(); ++e) {
            MarkdownCache::clear();
            ReplyBuilder::clearCache();
            ASSERT_EQ(built[e], build(edited[e], cards)) << round << " edit " << e;
        }
    }
}

// A long list is cut into chunks (so a list that grows is parsed again only from its last cut),
// and still reads as one list: its items numbered on, spaced as items, in one run of text; built
// while it grows, item by item, it is the list built at once.
TEST(ReplyBuilder, ALongListIsCutIntoChunksAndReadsAsOneList)
{
    QString list;
    for (int i = 1; i <= 80; ++i)
        list += QStringLiteral("%1. item %1\n").arg(i);
    EXPECT_EQ(MarkdownCache::chunks(list).size(), 3);

    const auto pieces = build(list);
    ASSERT_EQ(pieces.size(), 1);
    const AttributedText text = runText(pieces[0]);
    for (int i = 1; i <= 80; ++i) {
        const QString item = QStringLiteral("\t%1.\titem %1\n").arg(i);
        ASSERT_TRUE(text.string().contains(i < 80 ? item : item.chopped(1))) << i;
        // Items are spaced as items, also across the cuts (after items 32 and 64).
        const qsizetype at = text.string().indexOf(item.chopped(1));
        if (i < 80) {
            EXPECT_EQ(text.attributesAt(at + 2).paragraph->paragraphSpacing, 0) << "item " << i;
        }
    }

    MarkdownCache::clear();
    ReplyBuilder::clearCache();
    QString grown;
    QList<QList<ReplyPiece>> streamed;
    for (int i = 1; i <= 80; ++i) {
        grown += QStringLiteral("- item %1 of a list that grows\n").arg(i);
        streamed.append(build(grown));
    }
    grown.clear();
    for (int i = 1; i <= 80; ++i) {
        grown += QStringLiteral("- item %1 of a list that grows\n").arg(i);
        MarkdownCache::clear();
        ReplyBuilder::clearCache();
        ASSERT_EQ(streamed[i - 1], build(grown)) << i;
    }
}

// A long reply is drawn as runs of bounded length, and only so far as rich text: the rest is
// shown exactly as written, in pieces of plain text cut at line ends, none of them long.
TEST(ReplyBuilder, ALongReplyIsDrawnInBoundedRunsThenAsWrittenInBoundedPieces)
{
    QString reply;
    for (int i = 0; reply.size() < ReplyBuilder::maxRichLength + 40000; ++i)
        reply += QStringLiteral("Paragraph %1 of a very long reply, with **bold** words in it.\n\n").arg(i);
    const auto pieces = build(reply);
    ASSERT_GE(pieces.size(), 3);
    qsizetype firstPlain = 0;
    while (firstPlain < pieces.size() && !pieces[firstPlain].as<ReplyPiece::Plain>())
        ++firstPlain;
    ASSERT_LT(firstPlain, pieces.size());
    QStringList slices;
    for (qsizetype i = firstPlain; i < pieces.size(); ++i) {
        const auto *plain = pieces[i].as<ReplyPiece::Plain>();
        ASSERT_TRUE(plain) << i;
        EXPECT_LE(plain->text.size(), 2 * ReplyBuilder::plainPieceLength);
        EXPECT_EQ(plain->breaks, plain->text.count(QLatin1Char('\n')));
        EXPECT_EQ(pieces[i].gap(), i == firstPlain ? ReplyBuilder::Style{}.blockSpacing : 0);
        slices << plain->text;
    }
    EXPECT_GE(slices.size(), 40000 / (2 * ReplyBuilder::plainPieceLength));
    EXPECT_EQ(pieces.last().id(), QStringLiteral("plain-") + pieces.last().key());
    // Each piece but the last ends where a line did; together they are the rest as written.
    const QString rest = slices.join(QLatin1Char('\n'));
    const qsizetype start = reply.indexOf(rest.left(40));
    EXPECT_EQ(rest, reply.mid(start));
    EXPECT_GE(start, ReplyBuilder::maxRichLength);
    EXPECT_LT(start, ReplyBuilder::maxRichLength + 100);
    qsizetype drawn = 0;
    for (qsizetype i = 0; i < firstPlain; ++i) {
        const auto *run = pieces[i].as<ReplyPiece::Text>();
        ASSERT_TRUE(run) << i;
        EXPECT_LT(run->run.length, ReplyBuilder::maxRunLength + 200);
        drawn += run->run.length;
    }
    EXPECT_GT(drawn, ReplyBuilder::maxRichLength * 8 / 10);
}

// Plain text is cut at the first line end past the piece length, or, in a line longer than twice
// that, at twice that length, but never between the halves of a surrogate pair.
TEST(ReplyBuilder, PlainPiecesEndAtLineEndsOrAtTheirLongest)
{
    const qsizetype n = ReplyBuilder::plainPieceLength;
    EXPECT_EQ(ReplyBuilder::plainPieceEnds(u""), QList<qsizetype>{});
    EXPECT_EQ(ReplyBuilder::plainPieceEnds(u"short\ntext"), QList<qsizetype>{10});
    const QString lines = QString(QLatin1Char('a')).repeated(n + 10) + u'\n' + QString(QLatin1Char('b')).repeated(3 * n);
    EXPECT_EQ(ReplyBuilder::plainPieceEnds(lines), (QList<qsizetype>{n + 11, n + 11 + 2 * n, lines.size()}));
    // One long line: cut at twice the length, one earlier where that would split a pair.
    QString emoji = QString(QLatin1Char('x')).repeated(2 * n - 1) + QStringLiteral("\U0001F600")
        + QString(QLatin1Char('y')).repeated(10);
    const QList<qsizetype> ends = ReplyBuilder::plainPieceEnds(emoji);
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[0], 2 * n - 1);
    EXPECT_EQ(ends[1], emoji.size());
}
