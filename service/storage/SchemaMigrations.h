#pragma once

// Brings an SQLite store's schema up to date: each entry of `migrations` takes the schema from
// its index to the next version, in its own transaction, with the version kept in the file.

class Database;

namespace svc {
void runMigrations(Database &db, const char *const *migrations, int count);
} // namespace svc
