#include "chat/reply/ReplyBuilder.h"

#include "chat/reply/BoundedCache.h"
#include "chat/reply/ChunkBuilder.h"
#include "chat/reply/MarkdownCache.h"
#include "chat/reply/ReplyPaths.h"
#include "chat/reply/ReplyTextActions.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The cache key of one chunk's parts: everything its layout depends on.
struct PartsKey {
    int index = 0;
    double bodySize = 0;
    bool dark = false;
    QString cards; // the chunk's card blocks, sorted and joined with ","
    QString text;

    bool operator==(const PartsKey &) const = default;
};

size_t qHash(const PartsKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.index, key.bodySize, key.dark, key.cards, key.text);
}

using Parts = QList<ReplyBuilder::Part>;

BoundedCache<PartsKey, Parts> &cache()
{
    static BoundedCache<PartsKey, Parts> shared(ReplyBuilder::cacheCountLimit, ReplyBuilder::cacheByteLimit);
    return shared;
}

qsizetype approximateBytes(const PartsKey &key, const Parts &parts)
{
    qsizetype bytes = key.text.size() * 2 + key.cards.size() * 2 + 64;
    for (const auto &part : parts) {
        if (const auto *text = std::get_if<ReplyBuilder::TextPart>(&part)) {
            bytes += text->text.approximateBytes() + text->place.size() * 2 + 64;
        } else if (const auto *piece = std::get_if<ReplyPiece>(&part)) {
            bytes += 96;
            if (const auto *code = piece->as<ReplyPiece::Code>())
                bytes += code->text.size() * 2;
            else if (const auto *plain = piece->as<ReplyPiece::Plain>())
                bytes += plain->text.size() * 2;
            else if (const auto *table = piece->as<ReplyPiece::Table>())
                for (const auto &row : table->table.rows)
                    for (const auto &cell : row)
                        bytes += cell.length() * 2 + 64;
        }
    }
    return bytes;
}


} // namespace

const TextColor &ReplyBuilder::codeBackground()
{
    static const TextColor colour = TextColor::dynamic(Rgba{0, 0, 0, 0.07}, Rgba{1, 1, 1, 0.1});
    return colour;
}

AttributedText ReplyBuilder::taskBox(bool checked, const QString &key, double size)
{
    TextAttributes attributes;
    attributes.attachment = TextAttachment{
        checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
        checked ? QStringLiteral("Done") : QStringLiteral("Not done"),
        size,
        size * -0.18,
        0,
        TextColor::named(checked ? TextColor::Role::controlAccent : TextColor::Role::secondaryLabel),
        checked ? QStringLiteral("\u2611\uFE0E") : QStringLiteral("\u2610"),
    };
    attributes.block = key;
    return AttributedText(QStringLiteral("\uFFFC"), attributes);
}

std::optional<AttributedText> ReplyBuilder::folderLink(const QString &path, const TextFont &font, const QString &block,
                                                       const QString &leaf)
{
    const auto address = showInFilesURL(path);
    if (!address)
        return std::nullopt;
    TextAttributes attributes;
    attributes.link = *address;
    attributes.font = font;
    attributes.block = block;
    attributes.leaf = leaf;
    AttributedText out(QStringLiteral("\u2009"), attributes);
    attributes.attachment = TextAttachment{QStringLiteral("folder"),
                                           QStringLiteral("Show in Files"),
                                           font.pointSize * 0.95,
                                           0,
                                           0.6,
                                           TextColor::named(TextColor::Role::link),
                                           QString()};
    out.append(u"\uFFFC", attributes);
    return out;
}

AttributedText ReplyBuilder::inlineText(const AttributedText &input, const QString &block, const QString &leaf, double size,
                                        TextFont::Weight weight, const Style &style, bool bodySize)
{
    const double pointSize = bodySize ? style.bodySize : size;
    AttributedText out;
    for (const AttributedText::Run &run : input.runs()) {
        const TextAttributes &in = *run.attributes;
        QString text = input.string().mid(run.start, run.length);
        text.replace(QLatin1Char('\n'), QChar(0x2028));
        const bool code = in.inlineIntent & InlineIntent::code;

        TextAttributes attributes;
        if (code) {
            attributes.font = TextFont{TextFont::Design::monospaced, pointSize * 0.92, TextFont::Weight::regular, false};
            attributes.background = codeBackground();
        } else {
            const bool strong = in.inlineIntent & InlineIntent::stronglyEmphasized;
            attributes.font = TextFont{TextFont::Design::system, pointSize, strong ? TextFont::Weight::semibold : weight,
                                       bool(in.inlineIntent & InlineIntent::emphasized)};
        }
        attributes.foreground = TextColor::named(TextColor::Role::label);
        attributes.block = block;
        attributes.leaf = leaf;
        if (in.inlineIntent & InlineIntent::strikethrough)
            attributes.strikethrough = true;

        // A code span's link that is its own path link (the parser adds it) counts as no Markdown
        // link: the span is drawn in the link colour.
        std::optional<QUrl> markdownLink = in.link;
        std::optional<QUrl> pathLink;
        if (code) {
            pathLink = pathLinkURL(text);
            if (markdownLink && pathLink && *markdownLink == *pathLink)
                markdownLink.reset();
        }
        if (markdownLink) {
            attributes.link = markdownLink;
        } else if (code && pathLink) {
            attributes.link = pathLink;
            attributes.foreground = TextColor::named(TextColor::Role::link);
        }

        if (code) {
            out.append(text, attributes);
            const bool localLink = !markdownLink || !urlScheme(markdownLink->toString(QUrl::FullyEncoded))
                || markdownLink->scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) == 0;
            if (localLink && isPathLikeCode(text)) {
                if (const auto folder = folderLink(text.trimmed(), *attributes.font, block, leaf))
                    out.append(*folder);
            }
            continue;
        }

        if (markdownLink) {
            out.append(text, attributes);
            continue;
        }
        // Bare file paths in prose link to themselves; the text keeps the label colour.
        const QList<TextRange> ranges = pathRanges(text);
        qsizetype at = 0;
        for (const TextRange &range : ranges) {
            out.append(QStringView(text).mid(at, range.start - at), attributes);
            TextAttributes linked = attributes;
            const QUrl url(percentEncodedPath(text.mid(range.start, range.length)), QUrl::StrictMode);
            if (url.isValid())
                linked.link = url;
            out.append(QStringView(text).mid(range.start, range.length), linked);
            at = range.start + range.length;
        }
        out.append(QStringView(text).mid(at), attributes);
    }
    return out;
}

namespace {

std::shared_ptr<const Parts> sharedParts(const QString &chunk, int index, const QSet<QString> &cardBlocks,
                                         const ReplyBuilder::Style &style)
{
    const QString prefix = QStringLiteral("c") + QString::number(index) + QLatin1Char('.');
    QSet<QString> chunkCards;
    for (const QString &key : cardBlocks) {
        if (key.startsWith(prefix))
            chunkCards.insert(key);
    }
    QStringList sorted(chunkCards.cbegin(), chunkCards.cend());
    sorted.sort();
    const PartsKey key{index, style.bodySize, style.dark, sorted.join(QLatin1Char(',')), chunk};
    if (auto found = cache().find(key))
        return found;

    ChunkBuilder builder(style, chunkCards, index == 0 ? 0 : style.blockSpacing);
    const QList<MarkdownBlockKind> blocks = MarkdownCache::blocks(chunk);
    // A chunk cut inside a list (it keeps its last line feed) is followed by the list's next item.
    const bool listGoesOn = chunk.endsWith(QLatin1Char('\n'));
    for (qsizetype j = 0; j < blocks.size(); ++j) {
        const QString blockKey = prefix.chopped(1) + QStringLiteral(".b") + QString::number(j);
        const double after = listGoesOn && j + 1 == blocks.size() ? style.itemSpacing : style.blockSpacing;
        builder.add(blocks[j], blockKey, blockKey, 0, 0, after, {});
    }
    builder.flushText();
    auto built = std::make_shared<const Parts>(builder.parts());
    cache().insert(key, built, approximateBytes(key, *built));
    return built;
}

} // namespace

QList<ReplyBuilder::Part> ReplyBuilder::parts(const QString &chunk, int index, const QSet<QString> &cardBlocks,
                                              const Style &style)
{
    return *sharedParts(chunk, index, cardBlocks, style);
}

namespace {

struct OpenRun {
    QString place;
    double gap = 0;
    SegmentedList<AttributedText> segments;
    SegmentedList<ReplyRun::ChunkRecord> records;
    qsizetype length = 0;
};

void finish(std::optional<OpenRun> &run, const ReplyBuilder::Style &style, QList<ReplyPiece> &pieces)
{
    if (run && run->length > 0) {
        const AttributedText &last = run->segments.last();
        if (last.string().endsWith(QLatin1Char('\n'))) {
            AttributedText shorter = last;
            shorter.remove(shorter.length() - 1, 1);
            --run->length;
            if (shorter.isEmpty())
                run->segments.removeLast();
            else
                run->segments.replaceLast(std::move(shorter));
        }
        while (!run->records.isEmpty() && run->records.last().location > run->length)
            run->records.removeLast();
        ReplyRun text{run->place, style.bodySize, style.dark, std::move(run->segments), std::move(run->records), run->length};
        pieces.append(ReplyPiece{ReplyPiece::Text{std::move(text)}, run->place, run->place, run->gap, 0});
    }
    run.reset();
}

// The first paragraph of a run starts at the run's top: its spacing before becomes the run's gap.
AttributedText withoutSpacingBefore(AttributedText text)
{
    const std::optional<ParagraphStyle> first = text.attributesAt(0).paragraph;
    if (!first)
        return text;
    ParagraphStyle changed = *first;
    changed.paragraphSpacingBefore = 0;
    const qsizetype feed = text.string().indexOf(QLatin1Char('\n'));
    const qsizetype end = feed < 0 ? text.length() : feed + 1;
    text.modify(0, end, [&changed](TextAttributes &attributes) { attributes.paragraph = changed; });
    return text;
}

} // namespace

namespace {

// Walks the parts of chunks in order, joining text parts into runs and finishing a run at every
// piece, and once it has grown long: each run is one text view, which lays out all its text.
struct Assembly {
    ReplyBuilder::Style style;
    QList<ReplyPiece> pieces;
    std::optional<OpenRun> run;

    void add(const Parts &parts, const QString &chunk)
    {
        for (const ReplyBuilder::Part &part : parts) {
            if (const auto *piece = std::get_if<ReplyPiece>(&part)) {
                finish(run, style, pieces);
                pieces.append(*piece);
                continue;
            }
            const auto &textPart = std::get<ReplyBuilder::TextPart>(part);
            if (run && run->length >= ReplyBuilder::maxRunLength)
                finish(run, style, pieces);
            if (run) {
                run->records.append(ReplyRun::ChunkRecord{chunk, run->length});
                run->segments.append(textPart.text);
                run->length += textPart.text.length();
                continue;
            }
            OpenRun opened;
            opened.place = textPart.place;
            opened.gap = textPart.gap + textPart.spacingBefore;
            opened.segments.append(textPart.spacingBefore > 0 ? withoutSpacingBefore(textPart.text) : textPart.text);
            opened.records.append(ReplyRun::ChunkRecord{chunk, 0});
            opened.length = textPart.text.length();
            run = std::move(opened);
        }
    }
};

// What the last builds of a few replies left: each chunk built (the very string) with its parts,
// and the assembly before the last chunk. A reply that grows at its end shares all chunks but the
// last with the build before, so the next build starts at its last chunk.
struct PiecesMemo {
    ReplyBuilder::Style style;
    QSet<QString> cards;
    MarkdownChunks chunks;
    QList<std::shared_ptr<const Parts>> parts;
    Assembly beforeLast;
};

class PiecesMemos {
public:
    QList<ReplyPiece> pieces(const QString &text, const MarkdownChunks &chunks, const QSet<QString> &cards,
                             const ReplyBuilder::Style &style)
    {
        // The chunks drawn as rich text: those that begin within the budget.
        qsizetype rich = chunks.size();
        while (rich > 0 && chunks.start(rich - 1) >= ReplyBuilder::maxRichLength)
            --rich;

        // The memo of this reply (the one that shares the most leading chunks) is taken out while
        // the reply is built, so that builds of other replies on other threads go on meanwhile.
        PiecesMemo memo;
        qsizetype shared = 0;
        qsizetype slot = -1;
        {
            QMutexLocker lock(&m_mutex);
            for (qsizetype m = 0; m < qsizetype(m_memos.size()); ++m) {
                const PiecesMemo &candidate = m_memos[size_t(m)];
                if (!(candidate.style == style) || candidate.cards != cards)
                    continue;
                const qsizetype k = chunks.sharedLeading(candidate.chunks);
                if (k > shared) {
                    shared = k;
                    slot = m;
                }
            }
            if (slot >= 0)
                memo = std::exchange(m_memos[size_t(slot)], PiecesMemo());
        }
        shared = std::min(shared, rich);

        PiecesMemo next{style, cards, chunks.first(rich), {}, {}};
        Assembly assembly{style, {}, {}};
        qsizetype start = 0;
        if (shared > 0) {
            // The memo is replaced by this build: its lists move over instead of being copied.
            next.parts = std::move(memo.parts);
            next.parts.resize(std::min(shared, next.parts.size()));
            // The memo's assembly stops before its last chunk; it serves when that chunk and all
            // before it are shared.
            const qsizetype memoLast = memo.chunks.size() - 1;
            if (memoLast >= 0 && memoLast <= next.parts.size()) {
                assembly = std::move(memo.beforeLast);
                start = memoLast;
            }
        }
        next.parts.reserve(rich);
        for (qsizetype i = start; i < rich; ++i) {
            if (i >= next.parts.size())
                next.parts.append(sharedParts(chunks.at(i), int(i), cards, style));
            if (i == rich - 1)
                next.beforeLast = assembly;
            assembly.add(*next.parts[i], chunks.at(i));
        }
        finish(assembly.run, style, assembly.pieces);
        if (rich < chunks.size()) {
            // The rest of a very long reply, as it is written, in pieces of bounded length (the
            // line end a piece is cut at is left out: the next piece starts on the next line).
            const qsizetype from = chunks.start(rich);
            const QStringView rest = QStringView(text).mid(from);
            qsizetype at = 0;
            qsizetype number = 0;
            for (const qsizetype end : ReplyBuilder::plainPieceEnds(rest)) {
                const qsizetype length = end - at - (rest[end - 1] == u'\n' && end < rest.size() ? 1 : 0);
                const QString key = QStringLiteral("c%1.rest%2").arg(rich).arg(number++);
                const QString slice = text.mid(from + at, length);
                const qsizetype breaks = slice.count(QLatin1Char('\n'));
                assembly.pieces.append(
                    ReplyPiece{ReplyPiece::Plain{slice, breaks}, key, key, at == 0 && rich > 0 ? style.blockSpacing : 0, 0});
                at = end;
            }
        }

        QMutexLocker lock(&m_mutex);
        // Back into the slot it came from, unless another build took that meanwhile.
        if (slot < 0 || !m_memos[size_t(slot)].chunks.isEmpty()) {
            slot = m_next;
            m_next = (m_next + 1) % qsizetype(m_memos.size());
        }
        m_memos[size_t(slot)] = std::move(next);
        return assembly.pieces;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_memos = {};
        m_next = 0;
    }

private:
    QMutex m_mutex;
    std::array<PiecesMemo, 4> m_memos;
    qsizetype m_next = 0;
};

PiecesMemos &piecesMemos()
{
    static PiecesMemos memos;
    return memos;
}

} // namespace

QList<qsizetype> ReplyBuilder::plainPieceEnds(QStringView text)
{
    QList<qsizetype> ends;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.size();
        if (text.size() - at > 2 * plainPieceLength) {
            const qsizetype feed = text.indexOf(u'\n', at + plainPieceLength);
            if (feed >= 0 && feed < at + 2 * plainPieceLength) {
                end = feed + 1;
            } else {
                end = at + 2 * plainPieceLength;
                if (text[end - 1].isHighSurrogate())
                    --end;
            }
        }
        ends.append(end);
        at = end;
    }
    return ends;
}

QList<ReplyPiece> ReplyBuilder::pieces(const QString &text, const QSet<QString> &cardBlocks, const Style &style)
{
    return piecesMemos().pieces(text, MarkdownCache::chunkSequence(text), cardBlocks, style);
}

qsizetype ReplyBuilder::cachedCount()
{
    return cache().count();
}

qsizetype ReplyBuilder::cachedBytes()
{
    return cache().bytes();
}

void ReplyBuilder::clearCache()
{
    cache().clear();
    piecesMemos().clear();
}
