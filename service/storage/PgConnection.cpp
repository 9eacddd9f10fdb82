/*
 * Runs SQL over one libpq connection and hands back results that free themselves. exec() and
 * pipeline() share m_prepared, so a text that either has prepared is run by both under its
 * server-side name; script() keeps nothing and takes no parameters. Failed statements end in
 * fail(), which frees the result it is given and throws PgError. A pipeline that breaks leaves the
 * connection in pipeline mode, and usable() then stays false until reset() succeeds.
 */
#include "service/storage/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace svc {

// m_result is null once the result was moved from, so each libpq result is cleared by its last
// holder alone.
PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

int PgResult::rows() const
{
    return PQntuples(m_result);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

// SQL NULL reads as an empty string here, since libpq gives "" for it; optionalText() tells the
// two apart.
std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(m_result, row, column), size_t(PQgetlength(m_result, row, column)));
}

std::optional<std::string> PgResult::optionalText(int row, int column) const
{
    if (isNull(row, column))
        return std::nullopt;
    return text(row, column);
}

// Values arrive in text form, so "42" is parsed to 42; SQL NULL reads as 0.
int64_t PgResult::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

// PostgreSQL writes booleans as "t" and "f"; SQL NULL gives an empty string and so reads as false.
bool PgResult::boolean(int row, int column) const
{
    return PQgetvalue(m_result, row, column)[0] == 't';
}

std::unique_ptr<PgConnection> PgConnection::connect(const std::string &conninfo, std::string *error)
{
    pg_conn *conn = PQconnectdb(conninfo.c_str());
    // libpq gives an object even when connecting fails (null only when memory ran out), so the
    // failed one must be finished too, and its message copied before that.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = conn ? PQerrorMessage(conn) : "out of memory";
        while (error && !error->empty() && error->back() == '\n')
            error->pop_back();
        if (conn)
            PQfinish(conn);
        return nullptr;
    }
    // Notices (e.g. "relation already exists, skipping") are not for the service's log.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

// Takes over `result`, which may be null. The message is copied before PQclear() frees it, and the
// connection's own message stands in when the result has none, as when a send failed.
void PgConnection::fail(pg_result *result, const char *what)
{
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty())
        message = PQerrorMessage(m_conn);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    if (result)
        PQclear(result);
    throw PgError(std::string(what) + ": " + message);
}

PgResult PgConnection::exec(const std::string &sql, const std::vector<PgParam> &params)
{
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        // Entries are only ever dropped all together, so the count gives a free name: with two
        // kept, the next is "s3". A failed prepare adds no entry and its number is used again.
        const std::string name = "s" + std::to_string(m_prepared.size() + 1);
        // No parameter types are given, so the server infers each from the statement; a text that
        // leaves one open needs a cast.
        pg_result *made = PQprepare(m_conn, name.c_str(), sql.c_str(), int(params.size()), nullptr);
        if (!made || PQresultStatus(made) != PGRES_COMMAND_OK)
            fail(made, "preparing a statement failed");
        PQclear(made);
        found = m_prepared.emplace(sql, name).first;
    }
    std::vector<const char *> values;
    values.reserve(params.size());
    // The pointers lead into `params`, which must stay unchanged until the call below returns; a
    // null pointer is sent as SQL NULL.
    for (const PgParam &p : params)
        values.push_back(p.value ? p.value->c_str() : nullptr);
    pg_result *result = PQexecPrepared(m_conn, found->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "a statement failed");
    return PgResult(result);
}

void PgConnection::script(const std::string &sql)
{
    // PQexec() stops at the first statement that fails and gives the last result only, so rows of
    // earlier statements cannot be had from here.
    pg_result *result = PQexec(m_conn, sql.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "a statement failed");
    PQclear(result);
}

// Queues everything, marks the end with a sync, then reads results in the order of `sent`. For a
// new text used twice, `sent` holds one prepare and two runs: the second use finds the name in
// `preparing`, the prepare's result is dropped, and two results come out for two statements.
std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStatement> &statements)
{
    if (!PQenterPipelineMode(m_conn))
        fail(nullptr, "a pipeline could not begin");
    // What was sent, in order: statements being prepared (with their names) and statements run.
    struct Sent {
        const std::string *prepared = nullptr;
        std::string name;
    };
    std::vector<Sent> sent;
    std::unordered_map<std::string, std::string> preparing;
    bool sending = true;
    for (const PgStatement &st : statements) {
        std::vector<const char *> values;
        values.reserve(st.params.size());
        for (const PgParam &p : st.params)
            values.push_back(p.value ? p.value->c_str() : nullptr);
        const int n = int(values.size());
        if (!st.kept) {
            sending = PQsendQueryParams(m_conn, st.sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0) == 1;
        } else {
            auto found = m_prepared.find(st.sql);
            std::string name;
            if (found != m_prepared.end()) {
                name = found->second;
            } else if (auto pending = preparing.find(st.sql); pending != preparing.end()) {
                name = pending->second;
            } else {
                // m_prepared grows only when results are read, so names pending in this pipeline
                // count too: with two kept and one pending, the next is "s4".
                name = "s" + std::to_string(m_prepared.size() + preparing.size() + 1);
                preparing.emplace(st.sql, name);
                sending = PQsendPrepare(m_conn, name.c_str(), st.sql.c_str(), n, nullptr) == 1;
                sent.push_back({&st.sql, name});
            }
            sending = sending && PQsendQueryPrepared(m_conn, name.c_str(), n, values.data(), nullptr, nullptr, 0) == 1;
        }
        if (!sending)
            break;
        sent.push_back({});
    }
    if (sending)
        sending = PQpipelineSync(m_conn) == 1;
    // Every result is read, also after a failure, so that the connection is left idle.
    std::vector<PgResult> out;
    pg_result *failure = nullptr;
    // When sending failed there may be no sync to wait for, so nothing is read and the connection
    // is given up.
    bool lost = !sending;
    for (const Sent &s : sent) {
        if (lost)
            break;
        pg_result *result = PQgetResult(m_conn);
        if (!result) {
            lost = true;
            break;
        }
        // A null ends each statement's results and must be read before the next statement's can
        // be.
        while (pg_result *extra = PQgetResult(m_conn))
            PQclear(extra); // the end of this statement's results
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        // Kept only once the server confirmed it: a prepare skipped after an earlier failure would
        // otherwise leave a name the server does not know.
        if (s.prepared && ok)
            m_prepared.emplace(*s.prepared, s.name);
        // Only the first real error is kept for the exception; the statements after it merely
        // report that the pipeline was aborted.
        if (!ok && !failure && status != PGRES_PIPELINE_ABORTED)
            failure = result;
        else if (s.prepared || !ok)
            PQclear(result);
        else
            out.emplace_back(result);
    }
    if (!lost) {
        pg_result *sync = PQgetResult(m_conn);
        lost = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        if (sync)
            PQclear(sync);
    }
    if (lost || !PQexitPipelineMode(m_conn)) {
        if (failure)
            PQclear(failure);
        // Left in pipeline mode, the connection is not used again (usable() says so).
        fail(nullptr, "the connection broke in a pipeline");
    }
    // Thrown only after pipeline mode was left, so an ordinary SQL error keeps the connection
    // usable.
    if (failure)
        fail(failure, "a statement failed");
    if (out.size() != statements.size())
        fail(nullptr, "a pipeline gave too few results");
    return out;
}

// Reads libpq's own state without asking the server, so a connection that went away unnoticed
// still counts as usable until a call on it fails.
bool PgConnection::usable() const
{
    return PQstatus(m_conn) == CONNECTION_OK && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF;
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A failed transaction (INERROR) counts as open, since it too has to be rolled back before
    // other work can run.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PgConnection::reset()
{
    PQreset(m_conn);
    // Prepared statements live in the server's session, so the names are void after a reset, even
    // one that failed.
    m_prepared.clear();
    return usable();
}

int PgConnection::socket() const
{
    return PQsocket(m_conn);
}

std::vector<std::pair<std::string, std::string>> PgConnection::notifications()
{
    // Takes in what has already arrived without waiting for more; the caller polls socket() first.
    if (!PQconsumeInput(m_conn) || !usable())
        fail(nullptr, "the connection broke");
    std::vector<std::pair<std::string, std::string>> out;
    while (PGnotify *n = PQnotifies(m_conn)) {
        out.emplace_back(n->relname, n->extra ? n->extra : "");
        PQfreemem(n);
    }
    return out;
}

std::string pgRedacted(const std::string &conninfo)
{
    if (conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0) {
        // "scheme://user:password@…", and "password=…" in the query.
        static const std::regex inAuthority(R"(^([a-z]+://[^:/@?]*):[^@/?]*@)");
        static const std::regex inQuery(R"(([?&]password=)[^&]*)");
        return std::regex_replace(std::regex_replace(conninfo, inAuthority, "$1:***@"), inQuery, "$1***");
    }
    // "password=…", quoted or not.
    static const std::regex inPairs(R"((password\s*=\s*)('([^'\\]|\\.)*'|\S+))");
    // The quoted form is tried first, so a value with spaces goes whole: "password='a b' host=db"
    // becomes "password=*** host=db".
    return std::regex_replace(conninfo, inPairs, "$1***");
}

} // namespace svc
