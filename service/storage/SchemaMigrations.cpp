/*
 * Steps a schema upward from its stored version, counting a database with no stored version as 0.
 */
#include "service/storage/SchemaMigrations.h"

#include "common/Database.h"

namespace svc {

void runMigrations(Database &db, const char *const *migrations, int count)
{
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = 0;
    {
        auto s = db.prepare("SELECT version FROM schema_version");
        version = s.step() ? int(s.integer(0)) : 0;
    }
    for (; version < count; ++version) {
        db.write();
        db.exec(migrations[version]);
        // Emptied first because the table has no key: one row remains, and version 0 becomes 1.
        db.exec("DELETE FROM schema_version");
        db.prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, int64_t(version + 1)).run();
        db.commit();
    }
}

} // namespace svc
