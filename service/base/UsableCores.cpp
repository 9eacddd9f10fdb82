/*
 * Counts the CPUs in the process's affinity mask, else asks the standard library.
 */
#include "service/base/UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace svc {

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    // hardware_concurrency() may return 0 when unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace svc
