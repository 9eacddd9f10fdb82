#include "PgCluster.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace service_test {

namespace {

constexpr const char *port = "5432"; // only names the socket file, in a folder of our own
bool durable = false;

std::string findBin()
{
    if (const char *bin = std::getenv("VANTLE_PG_BIN"); bin && *bin)
        return access((std::string(bin) + "/initdb").c_str(), X_OK) == 0 ? bin : "";
    glob_t found{};
    std::string best;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        best = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path();
    globfree(&found);
    if (best.empty())
        for (const char *dir : {"/usr/bin", "/usr/local/bin"})
            if (access((std::string(dir) + "/initdb").c_str(), X_OK) == 0)
                best = dir;
    return best;
}

// Runs a program to its end, as `user` when given; its output goes to `log`. True when it succeeded.
bool runProgram(const std::vector<std::string> &args, const passwd *user, const std::string &log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
            _exit(126);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The end of a log, for a failure's message (the folder holding it goes with the cluster).
std::string tail(const std::string &path)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

std::string percentEncoded(const std::string &text)
{
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

} // namespace

bool PgCluster::installed()
{
    return !findBin().empty();
}

void PgCluster::setDurable(bool value)
{
    durable = value;
}

PgCluster *PgCluster::shared(std::string *why)
{
    static std::unique_ptr<PgCluster> cluster;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PgCluster> made(new PgCluster);
        if (made->start(&failure))
            cluster = std::move(made);
    }
    if (!cluster && why)
        *why = failure;
    return cluster.get();
}

// Clusters whose test program was killed before it could stop them: stopped and removed, so
// that no server is left running for good.
static void removeOrphans(const std::string &bin)
{
    glob_t found{};
    if (glob("/tmp/vantle-pg-*/owner", 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::ifstream in(found.gl_pathv[i]);
            long pid = 0;
            if (!(in >> pid) || pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue;
            const std::string folder = std::filesystem::path(found.gl_pathv[i]).parent_path();
            const passwd *user = geteuid() == 0 ? getpwnam("nobody") : nullptr;
            runProgram({bin + "/pg_ctl", "-D", folder + "/data", "-m", "immediate", "-w", "stop"}, user, "/dev/null");
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    globfree(&found);
}

bool PgCluster::start(std::string *why)
{
    m_bin = findBin();
    if (m_bin.empty()) {
        *why = "PostgreSQL's initdb is not installed (scripts/setup installs it)";
        return false;
    }
    removeOrphans(m_bin);
    char pattern[] = "/tmp/vantle-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        *why = "cannot make a temporary folder";
        return false;
    }
    m_folder = pattern;
    std::ofstream(m_folder + "/owner") << getpid() << "\n";
    const passwd *user = nullptr;
    if (geteuid() == 0) {
        user = getpwnam("nobody");
        if (!user || chown(m_folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            *why = "running as root, and cannot hand the cluster's folder to \"nobody\"";
            return false;
        }
    }
    const std::string data = m_folder + "/data", log = m_folder + "/log";
    if (!runProgram({m_bin + "/initdb", "-D", data, "-U", "vantle", "--auth=trust", "-E", "UTF8", "--no-sync"}, user, log)) {
        *why = "initdb failed: " + tail(log);
        return false;
    }
    // Unix socket only.
    const std::string options = "-k " + m_folder + " -p " + port + " -c listen_addresses='' -c fsync=" + (durable ? "on" : "off");
    if (!runProgram({m_bin + "/pg_ctl", "-D", data, "-o", options, "-l", m_folder + "/server.log", "-w", "start"}, user, log)) {
        *why = "the PostgreSQL server did not start: " + tail(log) + tail(m_folder + "/server.log");
        return false;
    }
    m_running = true;
    return true;
}

PgCluster::~PgCluster()
{
    if (m_running) {
        const passwd *user = geteuid() == 0 ? getpwnam("nobody") : nullptr;
        runProgram({m_bin + "/pg_ctl", "-D", m_folder + "/data", "-m", "immediate", "-w", "stop"}, user, "/dev/null");
    }
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

std::string PgCluster::newDatabase()
{
    const std::string name = "test" + std::to_string(++m_databases);
    if (!runProgram({m_bin + "/createdb", "-h", m_folder, "-p", port, "-U", "vantle", name}, nullptr, m_folder + "/createdb.log"))
        return {};
    return address(name);
}

std::string PgCluster::address(const std::string &database) const
{
    return "postgresql://vantle@/" + database + "?host=" + percentEncoded(m_folder) + "&port=" + port;
}

} // namespace service_test
