/*
 * Keeps usage totals in one SQL table, with one row per combination of session, day, agent, model
 * and billing. The constructor makes sure the table exists, record() folds an entry into its row
 * with an upsert, and rows() reads the rows back as JSON in a fixed order.
 */
#include "vantled/store/UsageStore.h"

#include "common/Database.h"

UsageStore::UsageStore(Database &db) : m_db(db)
{
    // An existing table is left as it is, so a column changed here does not reach a database that
    // already has one. Only cost may be NULL, which means that none was reported, not that it was
    // zero.
    m_db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS usage(
  session_id TEXT NOT NULL, title TEXT NOT NULL, day TEXT NOT NULL, agent TEXT NOT NULL, model TEXT NOT NULL,
  billing TEXT NOT NULL, turns INTEGER NOT NULL, input_tokens INTEGER NOT NULL, cache_read_tokens INTEGER NOT NULL,
  cache_write_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, reasoning_tokens INTEGER NOT NULL, cost REAL,
  PRIMARY KEY(session_id, day, agent, model, billing));
)SQL");
}

void UsageStore::record(const Entry &e)
{
    m_db.write();
    // The INSERT names no columns, so ?1 to ?13 must follow the table's order. On a conflict the
    // counts add up and the newest title replaces the one in this row only. A NULL cost changes
    // nothing: 0.5 then NULL stays 0.5, while NULL then 0.25 gives 0.25.
    Statement upsert = m_db.prepare(R"SQL(
INSERT INTO usage VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
ON CONFLICT(session_id, day, agent, model, billing) DO UPDATE SET
  title = excluded.title, turns = turns + excluded.turns, input_tokens = input_tokens + excluded.input_tokens,
  cache_read_tokens = cache_read_tokens + excluded.cache_read_tokens,
  cache_write_tokens = cache_write_tokens + excluded.cache_write_tokens,
  output_tokens = output_tokens + excluded.output_tokens, reasoning_tokens = reasoning_tokens + excluded.reasoning_tokens,
  cost = CASE WHEN excluded.cost IS NULL THEN cost ELSE coalesce(cost, 0) + excluded.cost END)SQL");
    upsert.bind(1, e.sessionId).bind(2, e.title).bind(3, e.day).bind(4, e.agent).bind(5, e.model).bind(6, e.billing);
    upsert.bind(7, e.turns).bind(8, e.inputTokens).bind(9, e.cacheReadTokens).bind(10, e.cacheWriteTokens);
    upsert.bind(11, e.outputTokens).bind(12, e.reasoningTokens);
    if (e.cost)
        upsert.bindReal(13, *e.cost);
    else
        upsert.bindNull(13);
    upsert.run();
}

json::Value UsageStore::rows(const std::optional<std::string> &from, const std::optional<std::string> &to,
                             const std::optional<std::string> &sessionId)
{
    json::Value out = json::Value::array();
    // A NULL parameter switches its condition off. Days compare as text, which equals date order
    // because they are written YYYY-MM-DD.
    Statement rows = m_db.prepare(R"SQL(
SELECT session_id, title, day, agent, model, billing, turns, input_tokens, cache_read_tokens, cache_write_tokens,
       output_tokens, reasoning_tokens, cost FROM usage
WHERE (?1 IS NULL OR day >= ?1) AND (?2 IS NULL OR day <= ?2) AND (?3 IS NULL OR session_id = ?3)
ORDER BY day, session_id, agent, model, billing)SQL");
    rows.bind(1, from).bind(2, to).bind(3, sessionId);
    while (rows.step()) {
        json::Value row = json::Value::object();
        row.set("session_id", rows.text(0));
        if (!rows.textView(1).empty())
            row.set("title", rows.text(1));
        row.set("day", rows.text(2));
        row.set("agent", rows.text(3));
        row.set("model", rows.text(4));
        row.set("billing", rows.text(5));
        row.set("turns", rows.integer(6));
        row.set("input_tokens", rows.integer(7));
        row.set("cache_read_tokens", rows.integer(8));
        row.set("cache_write_tokens", rows.integer(9));
        row.set("output_tokens", rows.integer(10));
        row.set("reasoning_tokens", rows.integer(11));
        // Left out when nothing was reported, so a reader can tell that from a cost of 0.
        if (!rows.isNull(12))
            row.set("reported_cost", rows.real(12));
        out.push(std::move(row));
    }
    return out;
}
