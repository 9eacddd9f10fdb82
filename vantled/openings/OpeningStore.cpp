#include "vantled/openings/OpeningStore.h"

#include "common/Random.h"
#include "common/Database.h"

#include <algorithm>
#include <cctype>

namespace {


std::optional<std::string> optionalColumn(Statement &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

Opening openingRow(Statement &row)
{
    Opening o;
    o.id = row.text(0);
    o.sessionId = optionalColumn(row, 1);
    o.kind = row.text(2);
    o.url = optionalColumn(row, 3);
    o.path = optionalColumn(row, 4);
    o.title = optionalColumn(row, 5);
    o.position = row.integer(6);
    return o;
}

} // namespace

json::Value Opening::toJson() const
{
    json::Value out = json::Value::object();
    out.set("id", id);
    if (sessionId)
        out.set("session_id", *sessionId);
    out.set("kind", kind);
    if (url)
        out.set("url", *url);
    if (path)
        out.set("path", *path);
    if (title)
        out.set("title", *title);
    out.set("position", position);
    return out;
}

OpeningStore::OpeningStore(Database &db) : m_db(db)
{
    m_db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS openings(
  id TEXT PRIMARY KEY,
  session_id TEXT,
  kind TEXT NOT NULL,
  url TEXT,
  path TEXT,
  title TEXT,
  position INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS openings_by_chat ON openings(session_id, position);
)SQL");
}

std::vector<Opening> OpeningStore::select(const char *sql, const std::optional<std::string> &key)
{
    Statement query = m_db.prepare(sql);
    if (key)
        query.bind(1, *key);
    std::vector<Opening> out;
    while (query.step())
        out.push_back(openingRow(query));
    return out;
}

std::vector<Opening> OpeningStore::all()
{
    return select("SELECT id, session_id, kind, url, path, title, position FROM openings "
                  "ORDER BY session_id IS NOT NULL, session_id, position, rowid",
                  std::nullopt);
}

std::vector<Opening> OpeningStore::listOf(const std::optional<std::string> &sessionId)
{
    if (!sessionId)
        return select("SELECT id, session_id, kind, url, path, title, position FROM openings "
                      "WHERE session_id IS NULL ORDER BY position, rowid",
                      std::nullopt);
    return select("SELECT id, session_id, kind, url, path, title, position FROM openings "
                  "WHERE session_id = ? ORDER BY position, rowid",
                  sessionId);
}

std::optional<Opening> OpeningStore::find(const std::string &id)
{
    auto found = select("SELECT id, session_id, kind, url, path, title, position FROM openings WHERE id = ?", id);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

int64_t OpeningStore::nextPosition(const std::optional<std::string> &sessionId)
{
    const auto list = listOf(sessionId);
    return list.empty() ? 0 : list.back().position + 1;
}

void OpeningStore::add(Opening &opening)
{
    opening.id = "o-" + randomHex(8);
    opening.position = nextPosition(opening.sessionId);
    m_db.write();
    m_db.prepare("INSERT INTO openings(id, session_id, kind, url, path, title, position) VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, opening.id)
        .bind(2, opening.sessionId)
        .bind(3, opening.kind)
        .bind(4, opening.url)
        .bind(5, opening.path)
        .bind(6, opening.title)
        .bind(7, opening.position)
        .run();
}

void OpeningStore::update(const Opening &opening)
{
    m_db.write();
    m_db.prepare("UPDATE openings SET url = ?, path = ?, title = ? WHERE id = ?")
        .bind(1, opening.url)
        .bind(2, opening.path)
        .bind(3, opening.title)
        .bind(4, opening.id)
        .run();
}

void OpeningStore::remove(const std::string &id)
{
    m_db.write();
    m_db.prepare("DELETE FROM openings WHERE id = ?").bind(1, id).run();
}

void OpeningStore::removeChat(const std::string &sessionId)
{
    m_db.write();
    m_db.prepare("DELETE FROM openings WHERE session_id = ?").bind(1, sessionId).run();
}

std::set<std::string> OpeningStore::chatIds()
{
    std::set<std::string> ids;
    Statement query = m_db.prepare("SELECT DISTINCT session_id FROM openings WHERE session_id IS NOT NULL");
    while (query.step())
        ids.insert(query.text(0));
    return ids;
}

void OpeningStore::reorder(const std::optional<std::string> &sessionId, const std::vector<std::string> &ids)
{
    std::vector<Opening> list = listOf(sessionId);
    std::vector<std::string> order;
    for (const std::string &id : ids)
        if (std::find(order.begin(), order.end(), id) == order.end()
            && std::any_of(list.begin(), list.end(), [&](const Opening &o) { return o.id == id; }))
            order.push_back(id);
    for (const Opening &o : list)
        if (std::find(order.begin(), order.end(), o.id) == order.end())
            order.push_back(o.id);
    m_db.write();
    for (size_t i = 0; i < order.size(); ++i)
        m_db.prepare("UPDATE openings SET position = ? WHERE id = ?").bind(1, int64_t(i)).bind(2, order[i]).run();
}

Opening OpeningStore::moveToServer(const Opening &opening)
{
    Opening moved = opening;
    moved.sessionId.reset();
    moved.position = nextPosition(std::nullopt);
    m_db.write();
    m_db.prepare("UPDATE openings SET session_id = NULL, position = ? WHERE id = ?")
        .bind(1, moved.position)
        .bind(2, moved.id)
        .run();
    return moved;
}

bool OpeningStore::acceptableAddress(const std::string &url)
{
    if (url == "about:blank")
        return true;
    std::string scheme;
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    for (char c : url.substr(0, colon))
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return false;
    // A host after "//", and no control characters or spaces anywhere.
    if (url.compare(colon, 3, "://") != 0 || url.size() == colon + 3)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}
