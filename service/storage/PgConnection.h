#pragma once

// One connection to PostgreSQL (libpq): statements with text parameters, prepared once per
// connection and kept, and their results read by row and column. Any store of the service can use
// it (through PgPool); nothing outside storage/ sees libpq.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace svc {

// A statement or the connection failed; the message is PostgreSQL's (it never holds a parameter).
class PgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One parameter in text form; none is SQL NULL.
struct PgParam {
    PgParam(std::nullopt_t) {}
    PgParam(const std::string &text) : value(text) {}
    PgParam(const char *text) : value(std::string(text)) {}
    PgParam(const std::optional<std::string> &text) : value(text) {}
    PgParam(int64_t number) : value(std::to_string(number)) {}
    PgParam(int number) : value(std::to_string(number)) {}
    PgParam(bool flag) : value(std::string(flag ? "true" : "false")) {}
    std::optional<std::string> value;
};

// A statement for PgConnection::pipeline(). One that is not `kept` is parsed anew each time (for
// BEGIN, COMMIT and statements made for one use).
struct PgStatement {
    std::string sql;
    std::vector<PgParam> params;
    bool kept = true;
};

class PgResult {
public:
    explicit PgResult(pg_result *result) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::optional<std::string> optionalText(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;

private:
    pg_result *m_result;
};

class PgConnection {
public:
    // Connects with a libpq connection string or URI ("postgresql://…"); nothing on failure, with
    // the reason in `error`.
    static std::unique_ptr<PgConnection> connect(const std::string &conninfo, std::string *error);
    ~PgConnection();

    // Runs one statement with parameters $1…; throws PgError when it fails.
    PgResult exec(const std::string &sql, const std::vector<PgParam> &params = {});
    // Runs statements without parameters, several separated by ";" (migrations, BEGIN, COMMIT).
    void script(const std::string &sql);
    // Runs statements one after another in one round trip to the server (libpq's pipeline mode),
    // giving each one's result; throws PgError for the first that fails, and those after it are
    // not run (in a transaction, COMMIT among them then keeps nothing).
    std::vector<PgResult> pipeline(const std::vector<PgStatement> &statements);

    // Whether the connection still stands, and whether a transaction is open on it.
    bool usable() const;
    bool inTransaction() const;
    // Connects again after the server went away; prepared statements are made anew.
    bool reset();
    // The socket, for waiting on notifications.
    int socket() const;
    // Reads what the server sent; gives the payloads of the notifications among it. Throws
    // PgError when the connection broke.
    std::vector<std::pair<std::string, std::string>> notifications();
    pg_conn *handle() const { return m_conn; }

private:
    explicit PgConnection(pg_conn *conn) : m_conn(conn) {}
    [[noreturn]] void fail(pg_result *result, const char *what);

    pg_conn *m_conn;
    std::unordered_map<std::string, std::string> m_prepared; // statement text → its name
};

// A connection string or URI with any password in it replaced by "***", for logs and errors.
std::string pgRedacted(const std::string &conninfo);

} // namespace svc
