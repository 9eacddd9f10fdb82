#pragma once

// What the machine and the database did over one round of a benchmark, to tell a slow round's
// cause from the code's: the load, how busy the round's cores were and how much of them the
// hypervisor took (steal), and on PostgreSQL the checkpoints and autovacuum runs that fell in the
// round, the WAL it wrote and the WAL flushes and commits it asked for (those two as the server's
// statistics have them, which its backends send at most once a second: a round's count may lag).

#include <libpq-fe.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class RoundConditions {
public:
    // `cores`: the cores whose time is read; `database`: a PostgreSQL address, or empty for none.
    RoundConditions(const cpu_set_t &cores, const std::string &database) : m_cores(cores)
    {
        if (database.empty())
            return;
        m_db = PQconnectdb(database.c_str());
        if (PQstatus(m_db) != CONNECTION_OK) {
            PQfinish(m_db);
            m_db = nullptr;
        }
    }
    ~RoundConditions()
    {
        if (m_db)
            PQfinish(m_db);
    }
    RoundConditions(const RoundConditions &) = delete;
    RoundConditions &operator=(const RoundConditions &) = delete;

    void start() { m_before = take(); }

    // The round since start(), in one line; `puts`: what the round did, for the figures per put;
    // `ownSeconds`: the CPU the benchmark's own processes (the service, its database, the devices)
    // spent meanwhile, so that what other processes took of the cores shows apart.
    std::string finish(long puts, double ownSeconds)
    {
        const Snapshot after = take();
        const Snapshot &b = m_before;
        const double total = double(after.total - b.total);
        const double busy = total > 0 ? double(after.busy - b.busy) / total : 0;
        const double steal = total > 0 ? double(after.steal - b.steal) / total : 0;
        // The cores' time in seconds: /proc/stat counts it in ticks.
        const double seconds = total / double(sysconf(_SC_CLK_TCK));
        const double others = seconds > 0 ? std::max(0.0, busy - ownSeconds / seconds) : 0;
        char text[400];
        int n = std::snprintf(text, sizeof text,
                              "load %.1f, cores %.0f%% busy (%.0f%% of them other processes',"
                              " %.1f%% stolen)",
                              after.load, busy * 100, others * 100, steal * 100);
        if (m_db && after.database && b.database) {
            const double each = puts > 0 ? 1.0 / double(puts) : 0;
            std::snprintf(text + n, sizeof text - size_t(n),
                          "; PostgreSQL: %lld checkpoints, %lld autovacuum/analyze runs, %.0f bytes of WAL a put,"
                          " %.2f WAL flushes and %.2f commits a put",
                          after.checkpoints - b.checkpoints, after.autovacuums - b.autovacuums, double(after.wal - b.wal) * each,
                          double(after.flushes - b.flushes) * each, double(after.commits - b.commits) * each);
        }
        return text;
    }

private:
    struct Snapshot {
        double load = 0;
        long long busy = 0, steal = 0, total = 0;
        bool database = false;
        long long checkpoints = 0, autovacuums = 0, wal = 0, flushes = 0, commits = 0;
    };

    Snapshot take()
    {
        Snapshot s;
        std::ifstream("/proc/loadavg") >> s.load;
        std::ifstream stat("/proc/stat");
        std::string line;
        while (std::getline(stat, line)) {
            int core = -1;
            if (std::sscanf(line.c_str(), "cpu%d ", &core) != 1 || core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &m_cores))
                continue;
            std::istringstream fields(line.substr(line.find(' ')));
            long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
            fields >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
            s.busy += user + nice + system + irq + softirq + steal;
            s.steal += steal;
            s.total += user + nice + system + idle + iowait + irq + softirq + steal;
        }
        if (!m_db)
            return s;
        PGresult *r = PQexec(m_db,
                             "SELECT (SELECT checkpoints_timed + checkpoints_req FROM pg_stat_bgwriter),"
                             " (SELECT coalesce(sum(autovacuum_count + autoanalyze_count), 0) FROM pg_stat_all_tables),"
                             " pg_wal_lsn_diff(pg_current_wal_lsn(), '0/0')::bigint,"
                             " (SELECT wal_sync FROM pg_stat_wal),"
                             " (SELECT xact_commit FROM pg_stat_database WHERE datname = current_database())");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
            s.database = true;
            long long *into[] = {&s.checkpoints, &s.autovacuums, &s.wal, &s.flushes, &s.commits};
            for (int i = 0; i < 5; ++i)
                *into[i] = std::atoll(PQgetvalue(r, 0, i));
        }
        PQclear(r);
        return s;
    }

    cpu_set_t m_cores;
    PGconn *m_db = nullptr;
    Snapshot m_before;
};
