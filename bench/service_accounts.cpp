// vantle-service on this machine, over loopback without TLS: item puts per second against the same
// writes straight into its database, how soon a put wakes another device's wait, devices waiting
// at once with the service's memory, a first pull of many items, a herd of waits on one account
// woken by one put (how long the loop is kept from other requests), and waits spread over many
// accounts while many devices put (puts per second and, again, the loop, beside the same puts at
// the same rate with nobody waiting: what the waits add to it). On SQLite (in the data
// folder) or PostgreSQL (a throwaway cluster on a Unix socket, fsync on, as operators run it).
//
//   bench_service_accounts [waiting devices, default 10000] [items, default 10000] [sqlite|postgresql]
//                          [writers, default 8] [phases, default all: puts,pull,wake,many,herd,spread,waiting]
//                          [--service-cores LIST] [--client-cores LIST] [--database-cores LIST] [--herds N]
//                          [--rounds N]
//
// The cores (as taskset lists them, "9-10"): the service and the probe device that measures how
// long its loop keeps a request waiting run on the service's, as on a person's small host where
// the one device's app waits on the same cores; the other devices (writers, waits, the peer's
// one writer) on the clients'; PostgreSQL on the database's. Each part runs on the benchmark's
// own cores where none are given; the first line says where each ran. --herds: rounds of the herd
// (5), each reported, then their median and worst. --rounds: rounds of the puts over many accounts
// (5). Each round of puts says what the machine and the database did meanwhile (RoundConditions),
// and the rounds' spread follows their median.

#include "CorePlacement.h"
#include "PgCluster.h"
#include "RoundConditions.h"
#include "ServiceRunner.h"

#include "common/Json.h"

#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <dirent.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace service_test;
using Clock = std::chrono::steady_clock;

namespace {

const std::string authKey = bytes64(32, 'a');

// The cores the service runs on: the probe's thread goes there too.
cpu_set_t serviceCores;
// Every core a part of the benchmark runs on, whose time each round reports.
cpu_set_t benchCores;
// The service's database on PostgreSQL, for its statistics; empty on SQLite.
std::string serviceDatabase;

// Now on the monotonic clock, in seconds (as `perf record -k CLOCK_MONOTONIC` stamps its samples).
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string putBody(const std::string &id)
{
    json::Value v = json::Value::object();
    v.set("kind", "snippet");
    v.set("id", id);
    v.set("body", bytes64(200, 'x'));
    return json::write(v);
}

Device signedIn(uint16_t port, bool first)
{
    Device d;
    const Reply r = request(port, "POST", first ? "/v1/accounts" : "/v1/signin", accountBody("bench@example.org", authKey, d));
    d.id = r.json()["device"].asString();
    d.epoch = r.json()["epoch"].asInt();
    return d;
}

// The service's CPU time so far (user and system), in seconds: on a busy machine it tells what the
// service itself spends, apart from waiting for a core.
// With `loopOnly`, the time of its first thread (the loop, which every request passes through)
// apart from its helper threads.
double serviceCpuSeconds(pid_t pid, bool loopOnly = false, bool endedChildren = false)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(loopOnly ? proc + "/task/" + std::to_string(pid) + "/stat" : proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0, children = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
        if (i == 16 || i == 17)
            children += std::stoull(field);
        if (i == 17)
            break;
    }
    return double(user + system + (endedChildren ? children : 0)) / double(sysconf(_SC_CLK_TCK));
}

// The CPU of a PostgreSQL cluster's server and its backends (its children, running or ended) so
// far, in seconds.
double databaseCpuSeconds(const PgCluster *cluster)
{
    if (!cluster)
        return 0;
    std::ifstream pidFile(cluster->socketFolder() + "/data/postmaster.pid");
    long server = 0;
    if (!(pidFile >> server) || server <= 0)
        return 0;
    double total = serviceCpuSeconds(pid_t(server), false, true);
    DIR *proc = opendir("/proc");
    if (!proc)
        return total;
    while (dirent *entry = readdir(proc)) {
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        long parent = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 2, "%*c %ld", &parent) == 1 && parent == server)
            total += serviceCpuSeconds(pid_t(pid));
    }
    closedir(proc);
    return total;
}


// The same writes as a put, straight into SQLite: the item and the account's cursor, one
// transaction each, WAL with synchronous=NORMAL as the service runs it.
double sqlitePutsPerSecond(const std::string &file, int count)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE accounts (id INTEGER PRIMARY KEY, cursor INTEGER NOT NULL);"
                 "INSERT INTO accounts VALUES (1, 0);"
                 "CREATE TABLE items (account INTEGER, kind TEXT, id TEXT, body TEXT, seq INTEGER,"
                 " PRIMARY KEY (account, kind, id));",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *bump = nullptr, *put = nullptr;
    sqlite3_prepare_v2(db, "UPDATE accounts SET cursor = cursor + 1 WHERE id = 1 RETURNING cursor", -1, &bump, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO items VALUES (1, 'snippet', ?, ?, ?) ON CONFLICT (account, kind, id) DO UPDATE"
                       " SET body = excluded.body, seq = excluded.seq",
                       -1, &put, nullptr);
    const std::string body = bytes64(200, 'x');
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(bump);
        const int64_t seq = sqlite3_column_int64(bump, 0);
        sqlite3_reset(bump);
        const std::string id = "item-" + std::to_string(i);
        sqlite3_bind_text(put, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, body.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(put, 3, seq);
        sqlite3_step(put);
        sqlite3_reset(put);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double seconds = millisSince(start) / 1000;
    sqlite3_finalize(bump);
    sqlite3_finalize(put);
    sqlite3_close(db);
    return count / seconds;
}

// The same writes straight into PostgreSQL through libpq: one transaction each, the statements
// prepared once.
// With `p99`, the 99th percentile of one such transaction's time, in ms (beside the wake's: a put
// waits for its commit as these do). With `notify`, each transaction also sends a change notice as
// the service's do (while a connection listens for them, as another instance's would).
double pgPutsPerSecond(const std::string &address, int count, double *p99 = nullptr, bool notify = false)
{
    PGconn *db = PQconnectdb(address.c_str());
    if (PQstatus(db) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot reach PostgreSQL: %s", PQerrorMessage(db));
        PQfinish(db);
        return 0;
    }
    PQclear(PQexec(db,
                   "CREATE TABLE accounts (id BIGINT PRIMARY KEY, cursor BIGINT NOT NULL);"
                   "INSERT INTO accounts VALUES (1, 0);"
                   "CREATE TABLE items (account BIGINT, kind TEXT, id TEXT, body TEXT, seq BIGINT,"
                   " PRIMARY KEY (account, kind, id))"));
    PQclear(PQprepare(db, "bump", "UPDATE accounts SET cursor = cursor + 1 WHERE id = 1 RETURNING cursor", 0, nullptr));
    PQclear(PQprepare(db, "put",
                      "INSERT INTO items VALUES (1, 'snippet', $1, $2, $3) ON CONFLICT (account, kind, id) DO UPDATE"
                      " SET body = excluded.body, seq = excluded.seq",
                      3, nullptr));
    PGconn *listener = notify ? PQconnectdb(address.c_str()) : nullptr;
    if (listener)
        PQclear(PQexec(listener, "LISTEN bench_changes"));
    const std::string body = bytes64(200, 'x');
    std::vector<double> each;
    each.reserve(size_t(count));
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto one = Clock::now();
        PQclear(PQexec(db, "BEGIN"));
        PGresult *bumped = PQexecPrepared(db, "bump", 0, nullptr, nullptr, nullptr, 0);
        const std::string seq = PQntuples(bumped) ? PQgetvalue(bumped, 0, 0) : "0";
        PQclear(bumped);
        const std::string id = "item-" + std::to_string(i);
        const char *values[] = {id.c_str(), body.c_str(), seq.c_str()};
        PQclear(PQexecPrepared(db, "put", 3, values, nullptr, nullptr, 0));
        PQclear(PQexec(db, notify ? "NOTIFY bench_changes, 'x:1'; COMMIT" : "COMMIT"));
        each.push_back(millisSince(one));
        if (listener) {
            PQconsumeInput(listener);
            while (PGnotify *n = PQnotifies(listener))
                PQfreemem(n);
        }
    }
    if (listener)
        PQfinish(listener);
    const double seconds = millisSince(start) / 1000;
    PQfinish(db);
    std::sort(each.begin(), each.end());
    if (p99)
        *p99 = each.empty() ? 0 : each[each.size() * 99 / 100];
    return count / seconds;
}

// How the cluster keeps a commit, as both the service and the one-writer peer meet it.
std::string durabilityText(const std::string &address)
{
    PGconn *db = PQconnectdb(address.c_str());
    std::string out;
    for (const char *setting : {"fsync", "synchronous_commit", "wal_sync_method", "full_page_writes"}) {
        PGresult *r = PQexec(db, ("SHOW " + std::string(setting)).c_str());
        out += (out.empty() ? "" : ", ") + std::string(setting) + " "
            + (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "?");
        PQclear(r);
    }
    PQfinish(db);
    return out;
}

// The one-writer peer, once: the same writes straight into the database, one transaction each,
// into a database (or file) of its own; on PostgreSQL also with a change notice in each.
struct PeerRates {
    double plain = 0, notified = 0, p99 = 0, notifiedP99 = 0;
};

PeerRates peerRates(PgCluster *cluster, const std::string &folder, int count)
{
    static int runs = 0;
    ++runs;
    PeerRates out;
    if (cluster) {
        out.plain = pgPutsPerSecond(cluster->newDatabase(), count, &out.p99, false);
        out.notified = pgPutsPerSecond(cluster->newDatabase(), count, &out.notifiedP99, true);
    } else {
        out.plain = sqlitePutsPerSecond(folder + "/peer" + std::to_string(runs) + ".db", count);
    }
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The lowest and the highest of the rounds' figures.
std::string spreadText(const std::vector<double> &values)
{
    if (values.empty())
        return "none";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.0f-%.0f (highest %.2fx the lowest)", *low, *high, *high / std::max(*low, 1.0));
    return text;
}

// The peer's line of a round.
std::string peerText(const PeerRates &peer, bool postgresql)
{
    char text[256];
    if (postgresql)
        std::snprintf(text, sizeof text,
                      "one writer straight into PostgreSQL %.0f/s (p99 %.2f ms a transaction), with a change notice"
                      " %.0f/s (p99 %.2f ms)",
                      peer.plain, peer.p99, peer.notified, peer.notifiedP99);
    else
        std::snprintf(text, sizeof text, "one writer straight into SQLite %.0f/s", peer.plain);
    return text;
}

// The CPU a put cost each part, in microseconds.
std::string cpuText(double service, double database, double devices, bool postgresql)
{
    char text[160];
    if (postgresql)
        std::snprintf(text, sizeof text, "CPU a put: the service %.0f us, PostgreSQL %.0f us, the devices %.0f us", service,
                      database, devices);
    else
        std::snprintf(text, sizeof text, "CPU a put: the service %.0f us, the devices %.0f us", service, devices);
    return text;
}

// A device of a new account of its own.
Device ownAccount(uint16_t port, const std::string &email)
{
    Device d;
    const Reply r = request(port, "POST", "/v1/accounts", accountBody(email, authKey, d));
    d.id = r.json()["device"].asString();
    d.epoch = r.json()["epoch"].asInt();
    return d;
}

// One kept-alive connection, as the app's client keeps its connections.
class Connection {
public:
    explicit Connection(uint16_t port) : m_fd(connectTo(port)) {}
    ~Connection() { close(m_fd); }
    int call(Device &device, const std::string &method, const std::string &target, const std::string &body)
    {
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto &[name, value] : device.sign(method, target, body))
            text += name + ": " + value + "\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
            return 0;
        std::string got;
        size_t end = std::string::npos;
        while ((end = got.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = read(m_fd, m_buffer, sizeof m_buffer);
            if (n <= 0)
                return 0;
            got.append(m_buffer, size_t(n));
        }
        const size_t at = got.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : size_t(std::atol(got.c_str() + at + 16));
        while (got.size() < end + 4 + length) {
            const ssize_t n = read(m_fd, m_buffer, sizeof m_buffer);
            if (n <= 0)
                return 0;
            got.append(m_buffer, size_t(n));
        }
        return std::atoi(got.c_str() + 9);
    }

private:
    int m_fd;
    char m_buffer[4096];
};


std::string waitText(Device &device, int64_t since)
{
    const std::string target = "/v1/wait?since=" + std::to_string(since) + "&timeout=120";
    std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &[name, value] : device.sign("GET", target, ""))
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

// Reads one whole answer from a blocking socket into `got` (what follows it stays there); its
// status, 0 when the connection ended first.
int readAnswer(int fd, std::string &got, std::string *body = nullptr)
{
    char buffer[4096];
    size_t end = std::string::npos;
    while ((end = got.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return 0;
        got.append(buffer, size_t(n));
    }
    const size_t at = got.find("Content-Length: ");
    const size_t length = at == std::string::npos || at > end ? 0 : size_t(std::atol(got.c_str() + at + 16));
    while (got.size() < end + 4 + length) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return 0;
        got.append(buffer, size_t(n));
    }
    const int status = std::atoi(got.c_str() + 9);
    if (body)
        *body = got.substr(end + 4, length);
    got.erase(0, end + 4 + length);
    return status;
}

// A device of an account of its own asking for the account's record over and over on its own
// connection: the longest it waits for an answer is how long the service's loop was kept from it.
class Prober {
public:
    Prober(uint16_t port, Device device) : m_device(std::move(device)), m_connection(port)
    {
        m_thread = std::thread([this] {
            CorePlacement::moveTo(serviceCores);
            while (!m_stop) {
                const auto sent = Clock::now();
                if (m_connection.call(m_device, "GET", "/v1/account", "") != 200)
                    ++m_failed;
                const double took = millisSince(sent);
                std::lock_guard lock(m_mutex);
                if (took > m_longest) {
                    m_longest = took;
                    m_longestSent = monotonicSeconds() - took / 1000;
                }
                m_times.push_back(took);
            }
        });
    }
    ~Prober() { stop(); }
    // The device as it is now (its counter moved on), once stopped.
    const Device &device() const { return m_device; }
    // The longest wait since the last call, and the median one; with `sent`, when the longest
    // was sent, on the monotonic clock (to find it in a profile).
    std::pair<double, double> takeLongest(double *sent = nullptr)
    {
        std::lock_guard lock(m_mutex);
        if (sent)
            *sent = m_longestSent;
        std::vector<double> times = std::move(m_times);
        m_times.clear();
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? 0 : times[times.size() / 2];
        return {std::exchange(m_longest, 0.0), median};
    }
    int failed() const { return m_failed; }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Device m_device;
    Connection m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_failed = 0;
    std::mutex m_mutex;
    double m_longest = 0;
    double m_longestSent = 0;
    std::vector<double> m_times;
};

const char *verdict(bool met)
{
    return met ? "MET" : "MISSED";
}

// Opens `count` waits from `devices` (in turn), each at `since`, on connections of their own.
std::vector<int> openWaits(uint16_t port, std::vector<Device> &devices, int count, const std::vector<int64_t> &since)
{
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const size_t d = size_t(i) % devices.size();
        const std::string text = waitText(devices[d], since[d]);
        const int fd = connectTo(port);
        if (fd < 0) {
            std::fprintf(stderr, "connection %d failed\n", i);
            break;
        }
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        sockets.push_back(fd);
    }
    return sockets;
}

// The herd: `waiters` waits on one account and one put that wakes them all, `rounds` times (each
// woken device waits again on its connection, at the new cursor, before the next put).
void herd(uint16_t port, pid_t pid, int waiters, int rounds, PgCluster *cluster)
{
    std::vector<Device> devices;
    const int perDevice = 20;
    for (int i = 0; i < (waiters + perDevice - 1) / perDevice; ++i)
        devices.push_back(signedIn(port, false));
    Device putter = signedIn(port, false);
    Prober prober(port, ownAccount(port, "herd-probe@example.org"));
    int64_t cursor = putter.call(port, "POST", "/v1/items/put", putBody("herd")).json()["cursor"].asInt();
    std::vector<int> sockets = openWaits(port, devices, waiters, std::vector<int64_t>(devices.size(), cursor));
    std::vector<double> longestOf;
    RoundConditions conditions(benchCores, serviceDatabase);
    for (int round = 0; round < rounds; ++round) {
        // Until the service holds them all (those sent again are checked and held first).
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        prober.takeLongest();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto [quietLongest, quietMedian] = prober.takeLongest();
        const double putAt = monotonicSeconds();
        const double loopBefore = serviceCpuSeconds(pid, true);
        const double cpuBefore = serviceCpuSeconds(pid);
        const double databaseBefore = databaseCpuSeconds(cluster), ownBefore = serviceCpuSeconds(getpid());
        conditions.start();
        const auto start = Clock::now();
        const Reply put = putter.call(port, "POST", "/v1/items/put", putBody("herd"));
        cursor = put.json()["cursor"].asInt();
        int woken = 0;
        for (int fd : sockets) {
            std::string got;
            woken += readAnswer(fd, got) == 200;
        }
        const double all = millisSince(start);
        const double loop = (serviceCpuSeconds(pid, true) - loopBefore) * 1000;
        const double cpu = (serviceCpuSeconds(pid) - cpuBefore) * 1000;
        const std::string during = conditions.finish(
            1, cpu / 1000 + databaseCpuSeconds(cluster) - databaseBefore + serviceCpuSeconds(getpid()) - ownBefore);
        double longestSent = 0;
        const auto [longest, median] = prober.takeLongest(&longestSent);
        longestOf.push_back(longest);
        std::printf("herd %d: a put (%d) woke %d of %zu waits on one account in %.0f ms (the service's CPU %.0f ms, %.0f ms"
                    " of it on its loop); another device's request waited at most %.1f ms meanwhile (median %.2f ms;"
                    " in the quiet half second before at most %.1f ms, median %.2f ms): target under 10 ms: %s"
                    " (on the monotonic clock: put at %.6f s, the longest wait's request sent at %.6f s; %s)\n",
                    round + 1, put.status, woken, sockets.size(), all, cpu, loop, longest, median, quietLongest, quietMedian,
                    verdict(longest < 10), putAt, longestSent, during.c_str());
        if (round + 1 < rounds)
            for (size_t i = 0; i < sockets.size(); ++i) {
                const std::string text = waitText(devices[i % devices.size()], cursor);
                send(sockets[i], text.data(), text.size(), MSG_NOSIGNAL);
            }
    }
    prober.stop();
    for (int fd : sockets)
        close(fd);
    std::sort(longestOf.begin(), longestOf.end());
    std::printf("herd: over %d rounds another device's longest wait: median %.1f ms, worst %.1f ms: target under 10 ms: %s\n",
                rounds, longestOf[longestOf.size() / 2], longestOf.back(), verdict(longestOf.back() < 10));
}

// `waiters` waits spread over `accountCount` accounts (each woken device waits again at once) while
// `writers` threads put items into them, each on a kept-alive connection; then, the waits gone, the
// same writers at the rate they reached. Another device's longest wait in the second run is the
// puts' own (on SQLite, mostly the log starting over: two syncs of the disk with writers held),
// so the difference is what the waits cost the loop.
void spread(uint16_t port, int waiters, int accountCount, int writers, int seconds)
{
    std::vector<Device> owners;
    for (int a = 0; a < accountCount; ++a) {
        Device d;
        const Reply r = request(port, "POST", "/v1/accounts",
                                accountBody("spread" + std::to_string(a) + "@example.org", authKey, d));
        d.id = r.json()["device"].asString();
        d.epoch = r.json()["epoch"].asInt();
        owners.push_back(std::move(d));
    }
    std::vector<int64_t> cursors(owners.size(), 0);
    std::vector<int> sockets = openWaits(port, owners, waiters, cursors);
    std::vector<size_t> accountOf(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i)
        accountOf[i] = i % owners.size();
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // Answers are read, and the waits sent again, each device as its app would: on a few threads,
    // so that the benchmark's own reading and signing keeps up with the service. Each account's
    // device (its counter) is shared by its waits and its writer, under a lock of its own.
    std::atomic<bool> stop = false;
    std::atomic<long> woken = 0;
    std::atomic<long> refused = 0; // waits answered with an error (a replayed counter, say)
    std::vector<std::mutex> signing(owners.size());
    constexpr size_t waitThreads = 4;
    std::vector<std::thread> waitsThreads;
    for (size_t part = 0; part < waitThreads; ++part)
        waitsThreads.emplace_back([&, part] {
            const int epoll = epoll_create1(0);
            for (size_t i = part; i < sockets.size(); i += waitThreads) {
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u64 = i;
                epoll_ctl(epoll, EPOLL_CTL_ADD, sockets[i], &e);
            }
            std::vector<std::string> got(sockets.size());
            epoll_event events[256];
            while (!stop) {
                const int n = epoll_wait(epoll, events, 256, 100);
                for (int k = 0; k < n; ++k) {
                    const size_t i = events[k].data.u64;
                    std::string body;
                    const int status = readAnswer(sockets[i], got[i], &body);
                    if (status == 0)
                        continue;
                    ++woken;
                    refused += status != 200;
                    const auto answer = json::parse(body);
                    const json::Value *cursor = answer ? answer->find("cursor") : nullptr;
                    std::string text;
                    {
                        std::lock_guard lock(signing[accountOf[i]]);
                        text = waitText(owners[accountOf[i]], cursor && cursor->isInteger() ? cursor->asInt() : 0);
                    }
                    send(sockets[i], text.data(), text.size(), MSG_NOSIGNAL);
                }
            }
            close(epoll);
        });

    // The writers put flat out, or at `pace` puts a second between them (0: flat out), for
    // `seconds`, while a probe device asks for its account: the puts kept, and the probe's longest
    // and median waits.
    Device probeDevice = ownAccount(port, "spread-probe@example.org");
    const auto putFor = [&](double pace) {
        std::atomic<long> done = 0, failedPuts = 0;
        Prober prober(port, probeDevice);
        prober.takeLongest();
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                Connection connection(port);
                for (int i = 0; millisSince(start) < seconds * 1000.0; ++i) {
                    if (pace > 0)
                        std::this_thread::sleep_until(
                            start + std::chrono::microseconds(int64_t((double(i) * writers + w) * 1e6 / pace)));
                    const size_t account = size_t(w + i * writers) % owners.size();
                    Device &owner = owners[account];
                    const std::string body = putBody("s" + std::to_string(w) + "-" + std::to_string(i));
                    const std::string target = "/v1/items/put";
                    int status = 0;
                    {
                        // Signed under the lock, sent outside it.
                        std::unique_lock lock(signing[account]);
                        Device copy = owner;
                        owner.counter += 1;
                        lock.unlock();
                        status = connection.call(copy, "POST", target, body);
                    }
                    done += status == 200;
                    failedPuts += status != 200;
                }
            });
        for (auto &t : threads)
            t.join();
        const double took = millisSince(start) / 1000;
        const auto [longest, median] = prober.takeLongest();
        prober.stop();
        probeDevice = prober.device();
        struct Run {
            long puts, failed;
            double took, longest, median;
        };
        return Run{done.load(), failedPuts.load(), took, longest, median};
    };
    const auto withWaits = putFor(0);
    stop = true;
    for (auto &t : waitsThreads)
        t.join();
    for (int fd : sockets)
        close(fd);
    const double rate = withWaits.puts / withWaits.took;
    // The same puts at the same rate with nobody waiting: what is left of the longest wait is the
    // puts' own (the database's log starting over, mostly), not the waits'.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto alone = putFor(rate);
    std::printf("spread: %zu waits over %d accounts, %d writers over them: %ld puts in %.1f s = %.0f puts/s, %ld"
                " waits woken and sent again; another device's request waited at most %.1f ms (median %.2f ms):"
                " under 10 ms: %s (%ld waits and %ld puts answered with an error)\n",
                sockets.size(), accountCount, writers, withWaits.puts, withWaits.took, rate, woken.load(), withWaits.longest,
                withWaits.median, verdict(withWaits.longest < 10), refused.load(), withWaits.failed);
    const double added = withWaits.longest - alone.longest;
    std::printf("spread: the same puts with nobody waiting, %.0f puts/s: another device's request waited at most %.1f ms"
                " (median %.2f ms); the waits add %+.1f ms to the longest wait: target under 10 ms: %s (%ld puts answered"
                " with an error)\n",
                alone.puts / alone.took, alone.longest, alone.median, added, verdict(added < 10), alone.failed);
}

// Puts from `writers` devices, each an account of its own out of `accountCount`, on kept-alive
// connections, as the devices of many people (through several instances) put at once: `rounds`
// stretches of `seconds` each, the one-writer peer after each (so that both meet the same machine).
void manyAccounts(uint16_t port, pid_t pid, int accountCount, int writers, int seconds, int rounds, PgCluster *cluster,
                  const std::string &folder)
{
    std::vector<Device> owners;
    for (int a = 0; a < accountCount; ++a) {
        Device d;
        const Reply r = request(port, "POST", "/v1/accounts",
                                accountBody("many" + std::to_string(a) + "@example.org", authKey, d));
        d.id = r.json()["device"].asString();
        d.epoch = r.json()["epoch"].asInt();
        owners.push_back(std::move(d));
    }
    std::vector<double> rates, peers, ratios;
    RoundConditions conditions(benchCores, serviceDatabase);
    for (int round = 0; round < rounds; ++round) {
        std::atomic<long> done = 0;
        conditions.start();
        const double serviceBefore = serviceCpuSeconds(pid), databaseBefore = databaseCpuSeconds(cluster);
        const double ownBefore = serviceCpuSeconds(getpid());
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                Connection connection(port);
                for (int i = 0; millisSince(start) < seconds * 1000.0; ++i) {
                    // Each writer keeps to its own accounts, as each device to its own.
                    Device &owner = owners[size_t(w + (i % std::max(1, accountCount / writers)) * writers) % owners.size()];
                    const std::string id = "m" + std::to_string(round) + "-" + std::to_string(i);
                    done += connection.call(owner, "POST", "/v1/items/put", putBody(id)) == 200;
                }
            });
        for (auto &t : threads)
            t.join();
        const double rate = done / (millisSince(start) / 1000);
        const double serviceCpu = serviceCpuSeconds(pid) - serviceBefore;
        const double databaseCpu = databaseCpuSeconds(cluster) - databaseBefore;
        const double devicesCpu = serviceCpuSeconds(getpid()) - ownBefore;
        const std::string during = conditions.finish(done.load(), serviceCpu + databaseCpu + devicesCpu);
        const double each = 1e6 / double(std::max(1L, done.load()));
        const std::string cpu = cpuText(serviceCpu * each, databaseCpu * each, devicesCpu * each, cluster != nullptr);
        const PeerRates peer = peerRates(cluster, folder, 2000);
        rates.push_back(rate);
        peers.push_back(peer.plain);
        ratios.push_back(rate / std::max(peer.plain, 1.0));
        std::printf("puts over %d accounts from %d devices at once, round %d: %ld puts = %.0f puts/s (%s; %s); then %s\n",
                    accountCount, writers, round + 1, done.load(), rate, cpu.c_str(), during.c_str(),
                    peerText(peer, cluster != nullptr).c_str());
    }
    std::printf("puts over %d accounts from %d devices at once: median %.0f puts/s, %.2f of the one writer's rate"
                " (median of the rounds' ratios; the one writer's median %.0f/s): target 5000 and above the one"
                " writer: %s; rounds %s, the one writer %s\n",
                accountCount, writers, median(rates), median(ratios), median(peers),
                verdict(median(rates) >= 5000 && median(ratios) > 1), spreadText(rates).c_str(), spreadText(peers).c_str());
}
} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (sodium_init() < 0)
        return 1;
    // The cores of each part, and the arguments in their places.
    const cpu_set_t own = CorePlacement::current();
    cpu_set_t clientCores = own, databaseCores = own;
    serviceCores = own;
    std::vector<char *> positional{argv[0]};
    int herdRounds = 5, manyRounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--herds" && i + 1 < argc) {
            herdRounds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (arg == "--rounds" && i + 1 < argc) {
            manyRounds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        cpu_set_t *cores = arg == "--service-cores" ? &serviceCores
            : arg == "--client-cores"               ? &clientCores
            : arg == "--database-cores"             ? &databaseCores
                                                    : nullptr;
        if (!cores) {
            positional.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc || !CorePlacement::parse(argv[++i], cores)) {
            std::fprintf(stderr, "%s takes a list of this machine's cores, such as 9-10\n", arg.c_str());
            return 2;
        }
    }
    argc = int(positional.size());
    argv = positional.data();
    const int waiters = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const std::string backend = argc > 3 ? argv[3] : "sqlite";
    std::vector<std::string> options = {"--plain"};
    PgCluster *cluster = nullptr;
    if (backend == "postgresql") {
        std::string why;
        PgCluster::setDurable(true);
        CorePlacement::moveTo(databaseCores);
        cluster = PgCluster::shared(&why);
        if (!cluster) {
            std::fprintf(stderr, "no PostgreSQL cluster: %s\n", why.c_str());
            return 1;
        }
        serviceDatabase = cluster->newDatabase();
        options.insert(options.end(), {"--database", serviceDatabase});
    } else if (backend != "sqlite") {
        std::fprintf(stderr, "the database is sqlite or postgresql\n");
        return 2;
    }
    std::printf("database: %s%s%s\n", backend.c_str(),
                cluster ? "; its durability, for the service's puts and the one writer's alike: " : "",
                cluster ? durabilityText(serviceDatabase).c_str() : "");
    CPU_OR(&benchCores, &serviceCores, &clientCores);
    CPU_OR(&benchCores, &benchCores, &databaseCores);
    std::printf("cores: the service and its probe device %s; the other devices %s%s%s (%ld on this machine)\n",
                CorePlacement::text(serviceCores).c_str(), CorePlacement::text(clientCores).c_str(),
                cluster ? "; PostgreSQL " : "", cluster ? CorePlacement::text(databaseCores).c_str() : "",
                sysconf(_SC_NPROCESSORS_ONLN));

    TempFolder folder;
    CorePlacement::moveTo(serviceCores);
    ServiceProcess service(folder.path(), options);
    CorePlacement::moveTo(clientCores);
    if (!service.listening()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    const uint16_t port = service.port();
    Device first = signedIn(port, true);
    const std::string phases = argc > 5 ? argv[5] : "all";
    auto wanted = [&phases](const std::string &phase) {
        return phases == "all" || ("," + phases + ",").find("," + phase + ",") != std::string::npos;
    };

    // Puts from 8 devices at once (or as many as the fourth argument says), each on a kept-alive
    // connection; then a connection per put.
    if (wanted("puts")) {
        const int writers = argc > 4 ? std::max(1, std::atoi(argv[4])) : 8;
        std::vector<Device> devices;
        for (int i = 0; i < writers; ++i)
            devices.push_back(signedIn(port, false));
        // Kept-alive connections in rounds, the one-writer peer after each; then a connection per put.
        const int rounds = 5;
        std::vector<double> rates, peers, ratios;
        RoundConditions conditions(benchCores, serviceDatabase);
        for (int round = 0; round <= rounds; ++round) {
            const bool keptAlive = round < rounds;
            std::atomic<int> done = 0;
            conditions.start();
            const int each = items / writers / (keptAlive ? rounds : 4);
            const double cpuBefore = serviceCpuSeconds(service.pid());
            const double loopBefore = serviceCpuSeconds(service.pid(), true);
            const double databaseBefore = databaseCpuSeconds(cluster);
            const double ownBefore = serviceCpuSeconds(getpid());
            const auto start = Clock::now();
            std::vector<std::thread> threads;
            for (int w = 0; w < writers; ++w)
                threads.emplace_back([&, w] {
                    Connection connection(port);
                    for (int i = 0; i < each; ++i) {
                        const std::string id = (keptAlive ? "k" + std::to_string(round) + "-" : std::string("c"))
                            + std::to_string(w) + "-" + std::to_string(i);
                        const int status = keptAlive ? connection.call(devices[w], "POST", "/v1/items/put", putBody(id))
                                                     : devices[w].call(port, "POST", "/v1/items/put", putBody(id)).status;
                        done += status == 200;
                    }
                });
            for (auto &t : threads)
                t.join();
            const double seconds = millisSince(start) / 1000;
            const double cpu = serviceCpuSeconds(service.pid()) - cpuBefore;
            const double loop = serviceCpuSeconds(service.pid(), true) - loopBefore;
            const double database = databaseCpuSeconds(cluster) - databaseBefore;
            const std::string during = conditions.finish(done.load(), cpu + database + serviceCpuSeconds(getpid()) - ownBefore);
            std::printf("puts (%s%s): %d in %.2f s = %.0f puts/s from %d devices; the service's CPU: %.0f us a put"
                        " (%.0f puts per CPU second), %.0f us of it on its loop (%.0f puts per loop second)\n",
                        keptAlive ? "kept-alive connections, round " : "a connection per put",
                        keptAlive ? std::to_string(round + 1).c_str() : "", done.load(), seconds, done / seconds, writers,
                        cpu * 1e6 / std::max(1, done.load()), done / std::max(cpu, 1e-9), loop * 1e6 / std::max(1, done.load()),
                        done / std::max(loop, 1e-9));
            if (cluster)
                std::printf("  PostgreSQL's CPU: %.0f us a put\n", database * 1e6 / std::max(1, done.load()));
            std::printf("  meanwhile %s\n", during.c_str());
            if (!keptAlive)
                break;
            const PeerRates peer = peerRates(cluster, folder.path(), std::max(500, items / rounds));
            std::printf("  then %s\n", peerText(peer, cluster != nullptr).c_str());
            rates.push_back(done / seconds);
            peers.push_back(peer.plain);
            ratios.push_back(done / seconds / std::max(peer.plain, 1.0));
        }
        std::printf("puts (kept-alive connections) from %d devices: median %.0f puts/s, %.2f of the one writer's rate"
                    " (median of the rounds' ratios; the one writer's median %.0f/s): above the one writer: %s;"
                    " rounds %s, the one writer %s\n",
                    writers, median(rates), median(ratios), median(peers), verdict(median(ratios) > 1), spreadText(rates).c_str(),
                    spreadText(peers).c_str());
    }

    // A first pull of everything the account holds.
    if (wanted("pull")) {
        Device reader = signedIn(port, false);
        const auto start = Clock::now();
        size_t got = 0;
        for (int64_t since = 0;;) {
            const json::Value page = reader.call(port, "GET", "/v1/pull?since=" + std::to_string(since)).json();
            got += page["items"].size();
            since = page["cursor"].asInt();
            if (!page["more"].asBool())
                break;
        }
        std::printf("first pull: %zu items in %.0f ms\n", got, millisSince(start));
    }

    // A put on one device wakes another's wait.
    if (wanted("wake")) {
        Device waiter = signedIn(port, false);
        std::vector<double> latencies;
        int early = 0;
        // The account's cursor, from a put's answer: a wait at it is woken by the next put.
        int64_t cursor = first.call(port, "POST", "/v1/items/put", putBody("wake")).json()["cursor"].asInt();
        constexpr int rounds = 1000;
        for (int round = 0; round < rounds; ++round) {
            Clock::time_point answeredAt;
            std::thread wait([&] {
                const Reply r = waiter.call(port, "GET", "/v1/wait?since=" + std::to_string(cursor) + "&timeout=30");
                answeredAt = Clock::now();
                cursor = r.json()["cursor"].asInt();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const Clock::time_point sent = Clock::now();
            first.call(port, "POST", "/v1/items/put", putBody("wake"));
            wait.join();
            // A wait answered before the put went out did not wait for it.
            if (answeredAt < sent)
                ++early;
            else
                latencies.push_back(std::chrono::duration<double, std::milli>(answeredAt - sent).count());
        }
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty())
            std::printf("wake: p50 %.2f ms, p99 %.2f ms (put sent to the waiting device's answer, %zu rounds; %d"
                        " answered before the put)\n",
                        latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.size(), early);
    }

    if (wanted("many"))
        manyAccounts(port, service.pid(), 500, 64, 2, manyRounds, cluster, folder.path());
    if (wanted("herd"))
        herd(port, service.pid(), waiters, herdRounds, cluster);
    if (wanted("spread"))
        spread(port, waiters, 500, argc > 4 ? std::max(1, std::atoi(argv[4])) : 8, 10);

    // Many devices waiting at once.
    if (wanted("waiting")) {
        const long before = rssKiB(service.pid());
        std::vector<Device> devices;
        const int perDevice = 20;
        for (int i = 0; i < (waiters + perDevice - 1) / perDevice; ++i)
            devices.push_back(signedIn(port, false));
        std::vector<int> sockets;
        const auto start = Clock::now();
        for (int i = 0; i < waiters; ++i) {
            Device &d = devices[size_t(i / perDevice)];
            const std::string target = "/v1/wait?since=1000000000&timeout=120";
            std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            for (const auto &[name, value] : d.sign("GET", target, ""))
                text += name + ": " + value + "\r\n";
            text += "\r\n";
            const int fd = connectTo(port);
            if (fd < 0) {
                std::fprintf(stderr, "connection %d failed\n", i);
                break;
            }
            send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            sockets.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::printf("waiting: %zu devices' waits open in %.1f s; service RSS %ld MB (was %ld MB)\n", sockets.size(),
                    millisSince(start) / 1000 - 2, rssKiB(service.pid()) / 1024, before / 1024);
        for (int fd : sockets)
            close(fd);
    }
    return 0;
}
