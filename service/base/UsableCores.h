#pragma once

// How many cores this process may run on: those its CPU affinity allows (a container's cpuset,
// taskset, systemd's CPUAffinity=), not all the machine has. Threads sized by the machine's count
// would outnumber the cores of a small host's slice of it and take turns on them.

namespace svc {

// At least 1.
unsigned usableCores();

} // namespace svc
