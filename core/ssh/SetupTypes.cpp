/*
 * Finds a plan's step by id with a linear search; the returned pointer aims into `steps`, so
 * changing that list can invalidate it.
 */
#include "core/ssh/SetupTypes.h"

const SetupStep *SetupPlan::step(const QString &id) const
{
    for (const SetupStep &s : steps)
        if (s.id == id)
            return &s;
    // An id the plan lacks gives null, so the caller tests the result before reading it.
    return nullptr;
}
