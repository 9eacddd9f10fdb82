#pragma once

// Versioned schemas on PostgreSQL. Each store names its part of the database ("accounts", …) and
// lists its migrations, each bringing the schema from its index to the next version; entries are
// never changed once released. They run at start in one transaction under a lock, so instances
// starting together run each migration once, and a failed one leaves the schema as it was.

#include "service/storage/PgConnection.h"

#include <string>
#include <vector>

namespace svc {

// Brings `part` up to the last version; false with the reason in `error` when a migration fails
// or the database holds a newer version than this program knows.
bool runPgMigrations(PgConnection &connection, const std::string &part, const std::vector<const char *> &migrations,
                     std::string *error);

// The version `part` has (0 before its first migration).
int pgSchemaVersion(PgConnection &connection, const std::string &part);

} // namespace svc
