/*
 * Finds a query in the texts of transcript rows. An item is broken into leaves, each a key with
 * its text; the texts are folded for comparison and kept by item id, so that searching an
 * unchanged item again only compares strings. search() goes through the rows in one call. A Run
 * works in steps: it searches from a given row outwards, stores the matches by row index and then
 * gathers them in row order. Both use the searcher's table of entries and trim it when the rows
 * are through.
 */
#include "chat/window/FindSearcher.h"

#include "chat/reply/MarkdownBlockKind.h"
#include "chat/reply/MarkdownCache.h"
#include "chat/reply/MarkdownParser.h"
#include "chat/session/TranscriptRow.h"
#include "chat/transcript/ApprovalTexts.h"
#include "chat/transcript/AttributedText.h"
#include "chat/transcript/ClipBudgets.h"
#include "chat/transcript/ToolCallTexts.h"
#include "chat/transcript/TranscriptItemTexts.h"

#include <QHash>

namespace {

QString number(qsizetype n)
{
    return QString::number(n);
}

// The key is a path of positions: c0.b2.i1.b0 is the first block in the second item of a list that
// is the third block of chunk 0. A quote adds no part of its own, so its first block is c0.b1.b0.
// A match carries this key and not the text.
void walk(const QList<MarkdownBlockKind> &blocks, const QString &key, QList<FindLeaf> &leaves)
{
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString blockKey = key + QStringLiteral(".b") + number(b);
        const MarkdownBlockKind &block = blocks[b];
        if (const auto *p = block.as<MarkdownBlockKind::Paragraph>()) {
            leaves.append({blockKey, plainString(p->text)});
        } else if (const auto *h = block.as<MarkdownBlockKind::Heading>()) {
            leaves.append({blockKey, plainString(h->text)});
        } else if (const auto *l = block.as<MarkdownBlockKind::List>()) {
            for (qsizetype o = 0; o < l->items.size(); ++o)
                walk(l->items[o].blocks, blockKey + QStringLiteral(".i") + number(o), leaves);
        } else if (const auto *q = block.as<MarkdownBlockKind::Quote>()) {
            walk(q->blocks, blockKey, leaves);
        } else if (const auto *c = block.as<MarkdownBlockKind::Code>()) {
            leaves.append({blockKey, ClipBudgets::codeBlock.clip(c->text).shown});
        } else if (const auto *t = block.as<MarkdownBlockKind::Table>()) {
            QList<QList<AttributedText>> rows;
            // The header, when there is one, is row 0 and the body starts at 1; without it the
            // body starts at 0.
            if (!t->table.header.isEmpty())
                rows.append(t->table.header);
            rows.append(t->table.rows);
            for (qsizetype j = 0; j < rows.size(); ++j)
                for (qsizetype k = 0; k < rows[j].size(); ++k)
                    leaves.append({blockKey + QStringLiteral(".r") + number(j) + QStringLiteral(".c") + number(k),
                                   plainString(rows[j][k])});
        }
        // A rule has no text.
    }
}

// A reply's chunks and their blocks come from the shared caches when the views made them, and are
// otherwise made here without being kept: searching a long chat would push out of the caches
// what the views show, and the churn of a full cache costs every search.
void replyLeaves(const QString &text, QList<FindLeaf> &leaves)
{
    const auto cached = MarkdownCache::chunkCache().find(text);
    const QStringList chunks = cached ? cached->toList() : splitMarkdownChunks(text);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString &chunk = chunks.at(i);
        const auto blocks = MarkdownCache::blockCache().find(chunk);
        walk(blocks ? *blocks : MarkdownParser::parse(chunk), QStringLiteral("c") + number(i), leaves);
    }
}

void toolLeaves(const ToolCallItem &call, bool open, QList<FindLeaf> &leaves)
{
    const auto header = [open](const QString &text) { return open ? ClipBudgets::toolHeader.clip(text).shown : text; };
    leaves.append({QStringLiteral("title"), header(headerTitle(call))});
    if (const auto sub = headerSubtitle(call))
        leaves.append({QStringLiteral("sub"), header(*sub)});
    if (!open)
        return;
    if (const auto output = toolCallBody(call).output)
        leaves.append({QStringLiteral("out"), ClipBudgets::output.clip(*output).shown});
    for (qsizetype i = 0; i < call.diffs.size(); ++i) {
        const QString key = QStringLiteral("d") + number(i);
        const QString &path = call.diffs[i].path;
        // Only the file name is searched: src/a/b.cpp gives b.cpp. With no slash lastIndexOf()
        // gives -1, and mid(0) keeps the whole path.
        leaves.append({key, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)});
        for (const auto &[row, line] : diffSearchRows(call.diffs[i]))
            leaves.append({key + QStringLiteral(".r") + number(row), line});
    }
}

void approvalLeaves(const ApprovalItem &approval, QList<FindLeaf> &leaves)
{
    if (approvalState(approval) != ApprovalState::open) {
        leaves.append({QStringLiteral("title"), approval.request.title});
        return;
    }
    if (const auto detail = approval.inputDescription())
        leaves.append({QStringLiteral("detail"), *detail});
    leaves.append({QStringLiteral("title"), ClipBudgets::approvalTitle.clip(approval.request.title).shown});
}

struct DiffKey {
    ToolCallItem::Diff diff;
    bool operator==(const DiffKey &) const = default;
};

size_t qHash(const DiffKey &key, size_t seed = 0) noexcept
{
    // The flag tells a missing old text from an empty one. A missing first line hashes as -1;
    // should two keys still share a hash, operator== compares the diffs in full.
    return qHashMulti(seed, key.diff.path, key.diff.oldText.value_or(QString()), key.diff.oldText.has_value(), key.diff.newText,
                      key.diff.firstLine.value_or(-1));
}

QHash<DiffKey, LineDiff::Result> &diffCache()
{
    // One table serves all searchers, and QHash has no lock of its own, so diffSearchRows()
    // belongs on a single thread.
    static QHash<DiffKey, LineDiff::Result> cache;
    return cache;
}

} // namespace

QString plainString(const AttributedText &text)
{
    return text.string();
}

QList<QPair<int, QString>> diffSearchRows(const ToolCallItem::Diff &diff)
{
    auto &cache = diffCache();
    const DiffKey key{diff};
    auto it = cache.constFind(key);
    if (it == cache.cend()) {
        // The table is emptied as a whole, and before the insertion: clearing it afterwards would
        // invalidate the iterator used below.
        if (cache.size() > FindSearcher::diffCacheLimit)
            cache.clear();
        it = cache.insert(key, LineDiff::compute(diff.oldText, diff.newText, diff.firstLine));
    }
    QList<QPair<int, QString>> rows;
    const auto &all = it->rows;
    // The index counts rows without a shown line too: if row 2 has none, the result holds 0, 1 and
    // 3. The limit counts them as well.
    for (int j = 0; j < all.size() && j < FindSearcher::diffRowLimit; ++j)
        if (const auto *line = all[j].shown())
            rows.append({j, line->text});
    return rows;
}

QList<FindLeaf> findLeaves(const TranscriptItem &item, bool open)
{
    QList<FindLeaf> leaves;
    if (const auto *user = item.as<UserMessageItem>()) {
        for (const UserTextPart &part : userTextParts(*user))
            if (!part.text.isEmpty())
                leaves.append({part.findLeaf, part.text});
    } else if (const auto *agent = item.as<AgentMessageItem>()) {
        replyLeaves(agent->text, leaves);
    } else if (const auto *call = item.as<ToolCallItem>()) {
        toolLeaves(*call, open, leaves);
    } else if (const auto *approval = item.as<ApprovalItem>()) {
        approvalLeaves(*approval, leaves);
    } else if (const auto *peer = item.as<PeerOutItem>()) {
        leaves.append({QStringLiteral("text"), peer->message.text});
    }
    // Thoughts, plans, questions, goals and notices are never searched.
    return leaves;
}

const FindSearcher::Entry &FindSearcher::entry(const TranscriptItem &item, bool open)
{
    auto it = m_entries.find(item.id());
    // An entry is reused only while both the item and its open state are the same, as an open tool
    // call has other leaves than a folded one.
    if (it != m_entries.end() && (*it)->open == open && (*it)->item == item)
        return **it;
    auto made = std::make_shared<Entry>(Entry{item, open, findLeaves(item, open), {}, {}});
    made->foldedLeaves.reserve(made->leaves.size());
    for (const FindLeaf &leaf : std::as_const(made->leaves))
        made->foldedLeaves.append(foldedForFind(leaf.text));
    // One string lets itemMatches() rule out the whole item with a single test. The separator
    // keeps the leaves apart: with ab and cd, a search for bc finds nothing.
    made->folded = made->foldedLeaves.join(QChar(0x0001));
    // The table holds pointers to the entries, so the returned reference outlasts growth of the
    // table, but must not be kept across trim() or a new entry for the same id.
    return **m_entries.insert(item.id(), std::move(made));
}

bool FindSearcher::itemMatches(const QString &folded, const TranscriptItem &item, const QString &row, bool inGroup,
                               const QSet<QString> &open, QList<FindMatch> &matches)
{
    const Entry &found = entry(item, open.contains(item.id()));
    if (found.leaves.isEmpty() || !found.folded.contains(folded))
        return false;
    for (qsizetype l = 0; l < found.leaves.size(); ++l) {
        // Left to right, each search starting where the last match ended (no overlaps).
        const QString &text = found.foldedLeaves[l];
        int ordinal = 0;
        // The query must not be empty, as it would match at the same place for ever; the callers
        // turn an empty one away first. Ordinals start at 0 in each leaf: aa in aaaa gives two
        // matches, at 0 and 2.
        for (qsizetype at = text.indexOf(folded); at >= 0; at = text.indexOf(folded, at + folded.size()))
            matches.append(FindMatch{row, item.id(), found.leaves[l].key, ordinal++, inGroup});
    }
    return true;
}

void FindSearcher::reserveFor(qsizetype items)
{
    // With room to spare, so that a chat growing by a few rows does not grow the table each run.
    if (m_entries.capacity() < items)
        m_entries.reserve(items + items / 2);
}

void FindSearcher::trim(qsizetype seen)
{
    // After a search of 100 items the table may hold 264 entries. Past that it is emptied, which
    // also drops items no longer searched, and the next search builds what it needs again.
    if (m_entries.size() > seen * 2 + 64)
        m_entries.clear();
}

QList<FindMatch> FindSearcher::search(const QString &query, const QList<TranscriptRow> &rows, const QSet<QString> &open)
{
    QList<FindMatch> matches;
    const QString folded = foldedForFind(query);
    if (folded.isEmpty())
        return matches;
    qsizetype seen = 0;
    for (const TranscriptRow &row : rows) {
        seen += row.stretch() ? row.stretch()->items.size() : 1;
        searchRow(folded, row, open, matches);
    }
    trim(seen);
    return matches;
}

qsizetype FindSearcher::searchRow(const QString &folded, const TranscriptRow &row, const QSet<QString> &open,
                                  QList<FindMatch> &matches)
{
    const qsizetype before = matches.size();
    if (folded.isEmpty())
        return 0;
    if (const auto *item = row.itemValue()) {
        itemMatches(folded, *item, item->id(), false, open, matches);
    } else if (const auto *stretch = row.stretch()) {
        // Items of a stretch report the stretch's id as their row, so a match names both the row
        // in the list and the item inside it.
        const QString id = stretch->id();
        for (const TranscriptItem &item : stretch->items)
            itemMatches(folded, item, id, true, open, matches);
    }
    return matches.size() - before;
}

// ---- Run ----

FindSearcher::Run::Run(FindSearcher &searcher, const QString &query, QList<TranscriptRow> rows, QSet<QString> open,
                       std::optional<qsizetype> from)
    : m_searcher(searcher), m_folded(foldedForFind(query)), m_rows(std::move(rows)), m_open(std::move(open))
{
    const qsizetype count = m_rows.size();
    // Sized by row, so that results land in their row's place in whatever order the rows are
    // searched. With an empty query m_order stays empty, yet step() still gives each row a count
    // of 0.
    m_found.resize(count);
    m_counts.reserve(count);
    if (m_folded.isEmpty())
        return;
    qsizetype items = 0;
    for (const TranscriptRow &row : std::as_const(m_rows))
        items += row.stretch() ? row.stretch()->items.size() : 1;
    m_searcher.reserveFor(items);
    m_order.reserve(count);
    if (from && *from >= 0 && *from < count) {
        // A row's position is that of the first row with its id, so a later row that repeats an
        // earlier id belongs to the second pass.
        QHash<QString, qsizetype> positions;
        positions.reserve(count);
        QList<bool> taken(count, false);
        for (qsizetype i = 0; i < count; ++i) {
            const QString id = m_rows[i].id();
            auto known = positions.constFind(id);
            if (known == positions.cend())
                known = positions.insert(id, i);
            const qsizetype position = *known;
            // With six rows and a start at 3 the order is 3, 4, 5, 2, 1, 0, and m_forward is 3. If
            // row 4 repeats the id of row 1, its position is 1 and the order becomes 3, 5, 4, 2,
            // 1, 0.
            if (i >= *from && position >= *from) {
                m_order.append(i);
                taken[i] = true;
            }
        }
        m_forward = m_order.size();
        for (qsizetype i = count - 1; i >= 0; --i)
            if (!taken[i])
                m_order.append(i);
    } else {
        for (qsizetype i = count - 1; i >= 0; --i)
            m_order.append(i);
    }
}

void FindSearcher::Run::searchRow(qsizetype at)
{
    const qsizetype index = m_order[at];
    const TranscriptRow &row = m_rows[index];
    QList<FindMatch> &found = m_found[index];
    if (const auto *item = row.itemValue()) {
        ++m_seen;
        if (m_searcher.itemMatches(m_folded, *item, item->id(), false, m_open, found))
            m_items.insert(item->id());
    } else if (const auto *stretch = row.stretch()) {
        const QString id = stretch->id();
        for (const TranscriptItem &item : stretch->items) {
            ++m_seen;
            const qsizetype before = found.size();
            m_searcher.itemMatches(m_folded, item, id, true, m_open, found);
            if (found.size() > before)
                m_items.insert(item.id());
        }
    }
    m_count += found.size();
    if (!m_first && !found.isEmpty()) {
        // From the starting row on, the nearest match is the first in its row; in the rows before
        // it, searched upwards, it is the last.
        m_first = at < m_forward ? found.first() : found.last();
        m_firstRow = index;
        // A copy, because step() later moves the matches out of m_found.
        m_firstRowMatches = found;
    }
}

// The progress is kept in m_next and m_gathered, so the next call goes on where one that returned
// false stopped. A row is handled before full is asked, so even a full that is true at once lets
// each call get further. Without full the work is finished in one call.
bool FindSearcher::Run::step(const std::function<bool(qsizetype)> &full)
{
    qsizetype work = 0;
    while (m_next < m_order.size()) {
        const qsizetype before = m_seen;
        searchRow(m_next++);
        work += m_seen - before;
        if (m_next == m_order.size()) {
            // m_seen is complete only after the last row; trimming earlier would measure the table
            // against too small a count and could empty it in mid-search.
            if (!m_folded.isEmpty())
                m_searcher.trim(m_seen);
            m_all.reserve(m_count);
        }
        if (!done() && full && full(work))
            return false;
    }
    // Gathering counts as work by the match: a row of many matches weighs like as many items.
    while (m_gathered < m_found.size()) {
        const qsizetype row = m_gathered++;
        QList<FindMatch> &found = m_found[row];
        // Worked out before the loop below moves the matches away, as indexOf() still has to
        // compare them. With 12 matches gathered so far and the first match third in its row, the
        // index is 14.
        if (row == m_firstRow)
            m_firstIndex = m_all.size() + found.indexOf(*m_first);
        m_counts.append(int(found.size()));
        // Whole-number division: 40 matches add 10 to the work, and 3 add nothing.
        work += found.size() / 4;
        for (FindMatch &match : found) {
            ++m_itemCounts[match.item];
            m_all.append(std::move(match));
        }
        found = {};
        if (!done() && full && full(work))
            return false;
    }
    return true;
}
