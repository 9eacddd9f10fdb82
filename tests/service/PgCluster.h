#pragma once

// A throwaway PostgreSQL cluster for the service's tests and benchmarks: initdb in a temporary
// folder and the server on a Unix socket there, nothing on the network. PostgreSQL refuses to run
// as root, so under root the cluster belongs to "nobody".

#include <memory>
#include <string>

namespace service_test {

class PgCluster {
public:
    // The cluster of this test program, started on first use; none when PostgreSQL is not
    // installed or does not start, with the reason in `why`.
    static PgCluster *shared(std::string *why);
    // Before the first shared(): whether the server syncs its writes to disk. Tests end the
    // service, never the machine, and run faster without; benchmarks measure it as operators run it.
    static void setDurable(bool durable);
    // Whether PostgreSQL's programs are there (a test skips only when they are not: a cluster that
    // does not start is a failure).
    static bool installed();
    ~PgCluster();

    // Makes a new, empty database and gives its address for "--database".
    std::string newDatabase();
    // The folder of the server's socket, for libpq ("host=").
    const std::string &socketFolder() const { return m_folder; }
    std::string address(const std::string &database) const;

private:
    PgCluster() = default;
    bool start(std::string *why);

    std::string m_bin;
    std::string m_folder;
    bool m_running = false;
    int m_databases = 0;
};

} // namespace service_test
