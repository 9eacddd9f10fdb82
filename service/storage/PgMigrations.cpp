/*
 * Brings one part's schema up to date inside a single transaction and records the version reached
 * in schema_versions. The advisory lock comes first, then the version is read, the missing entries
 * run, and the new version is written before COMMIT. Any PgError rolls all of it back.
 */
#include "service/storage/PgMigrations.h"

namespace svc {

namespace {
constexpr const char *versionTable =
    "CREATE TABLE IF NOT EXISTS schema_versions (part TEXT PRIMARY KEY, version INTEGER NOT NULL)";
}

int pgSchemaVersion(PgConnection &connection, const std::string &part)
{
    // Makes the table when it is missing, so this can be called before any migration ran.
    connection.script(versionTable);
    PgResult r = connection.exec("SELECT version FROM schema_versions WHERE part = $1", {part});
    return r.rows() ? int(r.integer(0, 0)) : 0;
}

bool runPgMigrations(PgConnection &connection, const std::string &part, const std::vector<const char *> &migrations,
                     std::string *error)
{
    try {
        connection.script("BEGIN");
        // One instance at a time, whichever part it migrates.
        connection.script("SELECT pg_advisory_xact_lock(7429104)");
        // Read only under the lock: an instance that waited must see the version the one before it
        // committed, or it would run the same entries again. The lock goes with the transaction's
        // end.
        const int version = pgSchemaVersion(connection, part);
        const int latest = int(migrations.size());
        if (version > latest) {
            connection.script("ROLLBACK");
            if (error)
                *error = "the database's \"" + part + "\" schema is version " + std::to_string(version)
                    + ", newer than this program knows (" + std::to_string(latest) + ")";
            return false;
        }
        // At version 1 with three entries, those at index 1 and 2 run and 3 is stored; with
        // version equal to `latest`, neither the loop nor the write does anything.
        for (int v = version; v < latest; ++v)
            connection.script(migrations[size_t(v)]);
        if (version < latest)
            connection.exec("INSERT INTO schema_versions (part, version) VALUES ($1, $2)"
                            " ON CONFLICT (part) DO UPDATE SET version = excluded.version",
                            {part, int64_t(latest)});
        connection.script("COMMIT");
        return true;
    } catch (const PgError &e) {
        if (connection.usable() && connection.inTransaction())
            try {
                // A failure here is dropped so that `error` tells of the first one.
                connection.script("ROLLBACK");
            } catch (const PgError &) {
            }
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace svc
