#pragma once

// Which cores a benchmark's parts run on: a part started (or a thread moved) while the benchmark's
// own thread is on a set of cores keeps that set, as a child process inherits it. Core lists are
// written as taskset writes them ("9-10", "0-3,8"); "9+10" is taken for "9,10" too, for runners
// that split their arguments at commas.

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace CorePlacement {

// The cores of `list`; false when it names none or a core this machine does not have.
inline bool parse(const std::string &list, cpu_set_t *set)
{
    CPU_ZERO(set);
    const long cores = sysconf(_SC_NPROCESSORS_CONF);
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find_first_of(",+", at);
        if (end == std::string::npos)
            end = list.size();
        const std::string part = list.substr(at, end - at);
        char *rest = nullptr;
        const long first = std::strtol(part.c_str(), &rest, 10);
        long last = first;
        if (rest && *rest == '-')
            last = std::strtol(rest + 1, &rest, 10);
        if (part.empty() || !rest || *rest != '\0' || first < 0 || last < first || last >= cores)
            return false;
        for (long core = first; core <= last; ++core)
            CPU_SET(int(core), set);
        at = end + 1;
    }
    return CPU_COUNT(set) > 0;
}

// The cores as taskset writes them.
inline std::string text(const cpu_set_t &set)
{
    std::string out;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (!CPU_ISSET(core, &set))
            continue;
        int last = core;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        out += (out.empty() ? "" : ",") + std::to_string(core) + (last > core ? "-" + std::to_string(last) : "");
        core = last;
    }
    return out;
}

// The cores the calling thread may run on now.
inline cpu_set_t current()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

// Moves the calling thread (and whatever it starts from now on) to `set`.
inline void moveTo(const cpu_set_t &set)
{
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

} // namespace CorePlacement
