/*
 * Turns a write that the database refuses into a logged 503, by way of a handler that the Database
 * calls later.
 */
#include "service/storage/SqliteFailures.h"

#include "common/Log.h"
#include "service/base/ServiceError.h"
#include "common/Database.h"

#include <string>

namespace svc {

void failRequestsOnDatabaseErrors(Database &db, const char *store, std::function<void()> noted)
{
    db.setFailureHandler([store, noted = std::move(noted)](const std::string &reason) {
        VLOG_ERROR("the %s database did not take a write (%s); the request is refused", store, reason.c_str());
        if (noted)
            noted();
        // The throw ends the handler, so `noted` has to run before it.
        throw ServiceError(503, "unavailable", "The service cannot keep changes now (" + reason + "); try again later.");
    });
}

} // namespace svc
