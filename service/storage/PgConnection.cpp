#include "storage/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace svc {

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

int64_t PgResult::integer(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

bool PgResult::boolean(int row, int column) const
{
    return PQgetvalue(m_result, row, column)[0] == 't';
}

std::unique_ptr<PgConnection> PgConnection::connect(const std::string &conninfo, std::string *error)
{
    pg_conn *conn = PQconnectdb(conninfo.c_str());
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
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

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
        const std::string name = "s" + std::to_string(m_prepared.size() + 1);
        pg_result *made = PQprepare(m_conn, name.c_str(), sql.c_str(), int(params.size()), nullptr);
        if (!made || PQresultStatus(made) != PGRES_COMMAND_OK)
            fail(made, "preparing a statement failed");
        PQclear(made);
        found = m_prepared.emplace(sql, name).first;
    }
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const PgParam &p : params)
        values.push_back(p.value ? p.value->c_str() : nullptr);
    pg_result *result =
        PQexecPrepared(m_conn, found->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "a statement failed");
    return PgResult(result);
}

void PgConnection::script(const std::string &sql)
{
    pg_result *result = PQexec(m_conn, sql.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "a statement failed");
    PQclear(result);
}

bool PgConnection::usable() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PgConnection::reset()
{
    PQreset(m_conn);
    m_prepared.clear();
    return usable();
}

int PgConnection::socket() const
{
    return PQsocket(m_conn);
}

std::vector<std::pair<std::string, std::string>> PgConnection::notifications()
{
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
    return std::regex_replace(conninfo, inPairs, "$1***");
}

} // namespace svc
