#include "service/base/UsableCores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

// The cores this thread may run on now.
std::vector<int> allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    return cores;
}

// What usableCores() says on a thread allowed only `cores`.
unsigned countedOn(const std::vector<int> &cores)
{
    unsigned counted = 0;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int core : cores)
            CPU_SET(core, &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        counted = svc::usableCores();
    }).join();
    return counted;
}

} // namespace

// A host that gives the service a slice of its cores (a container's cpuset, taskset) sizes its
// threads by that slice, not by all the machine has.
TEST(UsableCores, AreThoseTheAffinityAllows)
{
    const std::vector<int> cores = allowedCores();
    ASSERT_FALSE(cores.empty());
    EXPECT_EQ(countedOn({cores[0]}), 1u);
    if (cores.size() >= 2) {
        EXPECT_EQ(countedOn({cores[0], cores[1]}), 2u);
    }
    EXPECT_EQ(svc::usableCores(), cores.size());
}
