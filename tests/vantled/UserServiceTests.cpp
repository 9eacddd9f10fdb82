// vantled under a real systemd user manager: "install-service" writes and enables the unit, the
// manager starts the daemon, brings it back when it is killed, and stops it.
//
// systemd runs a user manager only on a machine booted with systemd, which it reads from the
// folder /run/systemd/system; the test machines may have another first process. So the manager
// runs in a mount namespace of this test program's own, where that folder is on a private tmpfs.
// That needs root and systemd; without them the test is skipped.

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

constexpr const char *systemdProgram = "/lib/systemd/systemd";

// Waits for a condition, polling it, at most a generous guard (a hang fails instead of stopping).
bool userServiceEventually(const std::function<bool()> &done, int guardMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool isSocket(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

pid_t pidInFile(const std::string &path)
{
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

// Gives this program a mount namespace of its own with /run/systemd/system in it; the reason
// when it cannot.
std::string enterPrivateRunSystemd()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    if (::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0)
        return std::string("cannot mount a tmpfs on /run/systemd: ") + std::strerror(errno);
    if (::mkdir("/run/systemd/system", 0755) != 0)
        return std::string("cannot make /run/systemd/system: ") + std::strerror(errno);
    return {};
}

// A systemd user manager for a home and runtime folder of the test's own; it exits (stopping its
// services) when this goes.
class UserManager {
public:
    UserManager(std::vector<std::string> env, const std::string &logPath) : m_env(std::move(env))
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 1);
            ::dup2(log, 2);
            for (const std::string &e : m_env)
                ::putenv(const_cast<char *>(e.c_str()));
            ::execl(systemdProgram, systemdProgram, "--user", static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    ~UserManager()
    {
        if (m_pid <= 0)
            return;
        // A user manager takes SIGTERM as "start exit.target": it stops its services and exits.
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (!userServiceEventually([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; })) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    std::vector<std::string> m_env;
    pid_t m_pid = -1;
};

TEST(UserService, TheUserManagerRunsTheDaemonRestartsItWhenKilledAndStopsIt)
{
    if (::geteuid() != 0 || ::access(systemdProgram, X_OK) != 0 || !daemonRunner().empty())
        GTEST_SKIP() << "needs root, systemd and this machine's build";
    if (const std::string why = enterPrivateRunSystemd(); !why.empty())
        GTEST_SKIP() << why;

    TempFolder folder;
    const std::string home = folder.file("home"), runtime = folder.file("runtime");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::vector<std::string> env{"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home + "/.config"};
    UserManager manager(env, folder.file("systemd.log"));
    ASSERT_TRUE(userServiceEventually([&] { return isSocket(runtime + "/systemd/private") || !manager.running(); }));
    ASSERT_TRUE(manager.running()) << "the user manager did not start; see " << folder.file("systemd.log");

    const auto installed = runDaemonCommand({"install-service"}, env, 60000);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_NE(installed.out.find("The vantled service is enabled and running."), std::string::npos) << installed.out;
    const auto enabled = runProgram({"systemctl", "--user", "is-enabled", "vantled.service"}, env);
    EXPECT_EQ(enabled.out, "enabled\n") << enabled.err;

    // The service's daemon answers on the default socket, in the default data folder.
    const std::string socket = home + "/.vantled/vantled.sock", pidFile = home + "/.vantled/vantled.pid";
    ASSERT_TRUE(userServiceEventually([&] { return isSocket(socket) && pidInFile(pidFile) > 0; }));
    {
        RawClient client(socket);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.hello()["protocol_version"].asInt(), 1);
    }

    // Killed, it is started again, and the new daemon replaces the dead one's socket.
    const pid_t first = pidInFile(pidFile);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(userServiceEventually([&] {
        const pid_t now = pidInFile(pidFile);
        return now > 0 && now != first && ::kill(now, 0) == 0 && isSocket(socket) && RawClient(socket).connected();
    })) << "the service did not come back";
    RawClient again(socket);
    EXPECT_EQ(again.hello()["protocol_version"].asInt(), 1);

    const pid_t second = pidInFile(pidFile);
    const auto stopped = runProgram({"systemctl", "--user", "stop", "vantled.service"}, env, 60000);
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_TRUE(again.closedByPeer());
    EXPECT_TRUE(userServiceEventually([&] { return ::kill(second, 0) != 0; }));
    EXPECT_FALSE(isSocket(socket)) << "a daemon the manager stops removes its socket";
}

} // namespace
