#pragma once

// How the service's SQLite stores meet a write the database refuses (a full disk, a file that
// cannot grow): the request fails with "unavailable" and the service goes on, where the shared
// database code would end the program.

#include <functional>

class Database;

namespace svc {

// Sets `db`'s failure handler: the open transaction is dropped, the failure is logged as the
// `store`'s, `noted` runs (a store that commits a turn's writes together fails the turn), and a
// ServiceError 503 unwinds the request.
void failRequestsOnDatabaseErrors(Database &db, const char *store, std::function<void()> noted = {});

} // namespace svc
