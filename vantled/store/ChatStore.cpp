/*
 * Maps chats to five SQLite tables and back. addChat() gives a chat its integer key, by which its
 * events, queue and open asks are then stored and found. Events of all chats share one table,
 * where a chat owns the row ids from rowId(key, 0) to rowId(key, seqMask), so event queries are
 * range scans on the primary key. Removal takes two stages: removeChat() drops the small rows,
 * then repeated calls of sweep() delete the events. Methods that change rows call m_db.write()
 * before their first change.
 */
#include "vantled/store/ChatStore.h"

#include "common/Database.h"

namespace {
// The low 32 bits of a row id, which hold the sequence number. Key 3 with sequence number 5 gives
// 3 * 4294967296 + 5 = 12884901893, and masking that gives 5 again.
constexpr int64_t seqMask = (int64_t(1) << 32) - 1;
} // namespace

ChatStore::ChatStore(Database &db) : m_db(db)
{
    // AUTOINCREMENT keeps SQLite from giving a removed chat's key to a new chat, which would
    // otherwise take over events that sweep() has not deleted yet. IF NOT EXISTS lets this run at
    // each start, also on a database that has its tables.
    m_db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS chats(
  key INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  kept TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  body TEXT NOT NULL,
  light TEXT);
CREATE TABLE IF NOT EXISTS queue(
  chat INTEGER NOT NULL,
  position INTEGER NOT NULL,
  client_id TEXT NOT NULL,
  prompt TEXT NOT NULL,
  PRIMARY KEY(chat, position));
CREATE TABLE IF NOT EXISTS asks(
  chat INTEGER NOT NULL,
  kind TEXT NOT NULL,
  ask_id TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY(chat, kind, ask_id));
CREATE TABLE IF NOT EXISTS removed(key INTEGER PRIMARY KEY);
)SQL");
}

std::vector<ChatStore::StoredChat> ChatStore::loadChats()
{
    std::vector<StoredChat> chats;
    {
        Statement all = m_db.prepare("SELECT key, id, created_at, kept FROM chats ORDER BY key");
        while (all.step())
            chats.push_back(StoredChat{all.integer(0), all.text(1), all.integer(2), all.text(3), 0, 0});
    }
    // Each lookup starts at the high end of the chat's range and reads one row, however long the
    // chat is. A chat without events keeps 0 in both fields.
    for (StoredChat &chat : chats) {
        Statement last = m_db.prepare("SELECT id, at FROM events WHERE id BETWEEN ? AND ? ORDER BY id DESC LIMIT 1");
        last.bind(1, rowId(chat.key, 0)).bind(2, rowId(chat.key, seqMask));
        if (last.step()) {
            chat.lastSeq = last.integer(0) & seqMask;
            chat.lastAt = last.integer(1);
        }
    }
    return chats;
}

int64_t ChatStore::addChat(std::string_view id, int64_t createdAt, std::string_view kept)
{
    m_db.write();
    // RETURNING hands back the new key from the insert itself, so no second query is needed to
    // learn it.
    Statement add = m_db.prepare("INSERT INTO chats(id, created_at, kept) VALUES(?, ?, ?) RETURNING key");
    add.bind(1, id).bind(2, createdAt).bind(3, kept);
    if (!add.step())
        m_db.fail("INSERT INTO chats");
    return add.integer(0);
}

void ChatStore::saveKept(int64_t key, std::string_view kept)
{
    m_db.write();
    m_db.prepare("UPDATE chats SET kept = ? WHERE key = ?").bind(1, kept).bind(2, key).run();
}

// Deletes the chat's row, so loadChats() no longer lists it, and notes its key in `removed`, the
// only place where sweep() looks for work. OR IGNORE makes a second removal of the same key
// harmless.
void ChatStore::removeChat(int64_t key)
{
    m_db.write();
    m_db.prepare("DELETE FROM chats WHERE key = ?").bind(1, key).run();
    m_db.prepare("DELETE FROM queue WHERE chat = ?").bind(1, key).run();
    m_db.prepare("DELETE FROM asks WHERE chat = ?").bind(1, key).run();
    m_db.prepare("INSERT OR IGNORE INTO removed(key) VALUES(?)").bind(1, key).run();
}

// Works on one removed chat per call. With 45000 events and a batch of 20000, three calls delete
// 20000, 20000 and 5000; the third also drops the key from `removed`, and a fourth returns false
// if no other chat waits. So true means that a removed chat was found, and the caller should call
// again.
bool ChatStore::sweep(int batch)
{
    int64_t key = 0;
    {
        Statement first = m_db.prepare("SELECT key FROM removed LIMIT 1");
        if (!first.step())
            return false;
        key = first.integer(0);
    }
    m_db.write();
    m_db.prepare("DELETE FROM events WHERE id IN (SELECT id FROM events WHERE id BETWEEN ? AND ? LIMIT ?)")
        .bind(1, rowId(key, 0))
        .bind(2, rowId(key, seqMask))
        .bind(3, int64_t(batch))
        .run();
    // Fewer deletions than asked for means the range is now empty. When the count comes out
    // exactly at `batch`, the key stays for one more call, which deletes nothing and then drops
    // it.
    if (m_db.changes() < batch)
        m_db.prepare("DELETE FROM removed WHERE key = ?").bind(1, key).run();
    return true;
}

void ChatStore::appendEvent(int64_t key, int64_t seq, int64_t at, std::string_view body, const std::optional<std::string> &light)
{
    m_db.write();
    m_db.prepare("INSERT INTO events(id, at, body, light) VALUES(?, ?, ?, ?)")
        .bind(1, rowId(key, seq))
        .bind(2, at)
        .bind(3, body)
        .bind(4, light)
        .run();
}

void ChatStore::readEvents(int64_t key, int64_t afterSeq, int64_t uptoSeq, int64_t limit,
                           const std::function<void(int64_t, int64_t, std::string_view, std::optional<std::string_view>)> &row)
{
    if (uptoSeq <= afterSeq || limit <= 0)
        return;
    Statement rows = m_db.prepare("SELECT id, at, body, light FROM events WHERE id > ? AND id <= ? ORDER BY id LIMIT ?");
    // Capping the upper end at seqMask lets a caller pass a very large number for "up to the
    // newest" without the range running into another chat's row ids.
    rows.bind(1, rowId(key, afterSeq)).bind(2, rowId(key, std::min(uptoSeq, seqMask))).bind(3, limit);
    // The callback gets views of the body and light text, not copies, so it must copy what it
    // keeps beyond its own call. A NULL light column arrives as no value, which differs from an
    // empty text.
    while (rows.step()) {
        std::optional<std::string_view> light;
        if (!rows.isNull(3))
            light = rows.textView(3);
        row(rows.integer(0) & seqMask, rows.integer(1), rows.textView(2), light);
    }
}

std::vector<ChatStore::Row> ChatStore::readBefore(int64_t key, int64_t beforeSeq, int64_t limit)
{
    std::vector<Row> out;
    // Descending order makes LIMIT pick the newest rows, and the return turns them round. With
    // events 1 to 10, beforeSeq 8 and limit 3, the query yields 7, 6, 5 and the caller gets 5, 6,
    // 7.
    Statement rows = m_db.prepare("SELECT id, at, body, light FROM events WHERE id >= ? AND id < ? ORDER BY id DESC LIMIT ?");
    rows.bind(1, rowId(key, 0)).bind(2, rowId(key, std::min(beforeSeq, seqMask))).bind(3, limit);
    while (rows.step()) {
        Row r{rows.integer(0) & seqMask, rows.integer(1), rows.text(2), std::nullopt};
        if (!rows.isNull(3))
            r.light = rows.text(3);
        out.push_back(std::move(r));
    }
    return {out.rbegin(), out.rend()};
}

std::optional<ChatStore::Row> ChatStore::readEvent(int64_t key, int64_t seq)
{
    // A number outside 1 to seqMask would spill into the key's bits of the row id and could name
    // another chat's event.
    if (seq <= 0 || seq > seqMask)
        return std::nullopt;
    Statement one = m_db.prepare("SELECT at, body, light FROM events WHERE id = ?");
    one.bind(1, rowId(key, seq));
    if (!one.step())
        return std::nullopt;
    Row r{seq, one.integer(0), one.text(1), std::nullopt};
    if (!one.isNull(2))
        r.light = one.text(2);
    return r;
}

bool ChatStore::hasBefore(int64_t key, int64_t seq)
{
    Statement any = m_db.prepare("SELECT 1 FROM events WHERE id >= ? AND id < ? LIMIT 1");
    any.bind(1, rowId(key, 0)).bind(2, rowId(key, std::min(seq, seqMask)));
    return any.step();
}

int64_t ChatStore::countEvents(int64_t key, int64_t afterSeq, int64_t uptoSeq)
{
    if (uptoSeq <= afterSeq)
        return 0;
    Statement count = m_db.prepare("SELECT count(*) FROM events WHERE id > ? AND id <= ?");
    count.bind(1, rowId(key, afterSeq)).bind(2, rowId(key, std::min(uptoSeq, seqMask)));
    return count.step() ? count.integer(0) : 0;
}

// Replaces the whole stored queue. The old rows must go first, since the new positions count from
// 0 again and would collide with them on the primary key. An empty `queue` just clears it.
void ChatStore::saveQueue(int64_t key, const std::vector<QueuedRow> &queue)
{
    m_db.write();
    m_db.prepare("DELETE FROM queue WHERE chat = ?").bind(1, key).run();
    int64_t position = 0;
    for (const QueuedRow &row : queue)
        m_db.prepare("INSERT INTO queue(chat, position, client_id, prompt) VALUES(?, ?, ?, ?)")
            .bind(1, key)
            .bind(2, position++)
            .bind(3, row.clientId)
            .bind(4, row.prompt)
            .run();
}

std::vector<ChatStore::QueuedRow> ChatStore::loadQueue(int64_t key)
{
    std::vector<QueuedRow> out;
    Statement rows = m_db.prepare("SELECT client_id, prompt FROM queue WHERE chat = ? ORDER BY position");
    rows.bind(1, key);
    while (rows.step())
        out.push_back(QueuedRow{rows.text(0), rows.text(1)});
    return out;
}

void ChatStore::addAsk(int64_t key, const AskRow &ask)
{
    m_db.write();
    // An ask with the same chat, kind and id is replaced by a new row with a new rowid, so it
    // moves to the end of what loadAsks() returns.
    m_db.prepare("INSERT OR REPLACE INTO asks(chat, kind, ask_id, body) VALUES(?, ?, ?, ?)")
        .bind(1, key)
        .bind(2, ask.kind)
        .bind(3, ask.id)
        .bind(4, ask.body)
        .run();
}

void ChatStore::removeAsk(int64_t key, std::string_view kind, std::string_view id)
{
    m_db.write();
    m_db.prepare("DELETE FROM asks WHERE chat = ? AND kind = ? AND ask_id = ?").bind(1, key).bind(2, kind).bind(3, id).run();
}

std::vector<ChatStore::AskRow> ChatStore::loadAsks(int64_t key)
{
    std::vector<AskRow> out;
    Statement rows = m_db.prepare("SELECT kind, ask_id, body FROM asks WHERE chat = ? ORDER BY rowid");
    rows.bind(1, key);
    while (rows.step())
        out.push_back(AskRow{rows.text(0), rows.text(1), rows.text(2)});
    return out;
}
