// vantled as a program on a server: one instance per socket and data folder, a socket left by a
// daemon that died is replaced, "start" runs it detached and "stop" ends it, the socket's folder
// must be private, and "install-service" writes the systemd user unit. The account service Set Up
// started as a process of its own is started again as Set Up kept it, only from folders of this
// account alone.

#include "DaemonRunner.h"

#include "vantled/daemon/AccountServiceStart.h"
#include "vantled/daemon/PidLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned modeOf(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(Service, ASecondDaemonSaysSoAndADeadOnesSocketIsReplaced)
{
    TempFolder folder;
    auto first = std::make_unique<DaemonProcess>(folder.path());
    ASSERT_TRUE(first->listening()) << first->errors();
    EXPECT_EQ(modeOf(first->socket()), 0600u);
    EXPECT_EQ(modeOf(folder.file("data")), 0700u);

    // The same data folder, another socket: the pid file is taken.
    auto sameData = runDaemonCommand({"--foreground", "--socket", folder.file("other.sock"), "--home", folder.file("data")});
    EXPECT_EQ(sameData.status, 1);
    EXPECT_NE(sameData.err.find("already running (process " + std::to_string(first->pid()) + ")"), std::string::npos)
        << sameData.err;
    // Another data folder, the same socket: a live daemon answers there.
    auto sameSocket = runDaemonCommand({"--foreground", "--socket", first->socket(), "--home", folder.file("data2")});
    EXPECT_EQ(sameSocket.status, 1);
    EXPECT_NE(sameSocket.err.find("Another vantled is already listening"), std::string::npos) << sameSocket.err;

    first->kill();
    ASSERT_EQ(::access(first->socket().c_str(), F_OK), 0) << "a killed daemon leaves its socket";
    DaemonProcess second(folder.path());
    ASSERT_TRUE(second.listening()) << second.errors();
    RawClient client(second.socket());
    EXPECT_EQ(client.hello()["protocol_version"].asInt(), 1);
    EXPECT_EQ(second.stop(), 0);
    EXPECT_NE(::access(second.socket().c_str(), F_OK), 0) << "a daemon that stops removes its socket";
}

TEST(Service, TheLockSaysADaemonIsThereWhileItsFileIsEmpty)
{
    // A daemon empties its pid file a moment before it lets go of the lock, and takes the lock a
    // moment before it writes its id: in between, the file names nobody though the lock is held,
    // and "stop" waits for the lock so that a "start" right after it finds the data folder free.
    TempFolder folder;
    const std::string path = folder.file("vantled.pid");
    {
        PidLock lock;
        std::string error;
        ASSERT_TRUE(lock.acquire(path, &error)) << error;
        EXPECT_TRUE(PidLock::holder(path).has_value());
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        EXPECT_FALSE(PidLock::holder(path).has_value());
        EXPECT_TRUE(PidLock::held(path));
    }
    EXPECT_FALSE(PidLock::held(path));
    EXPECT_FALSE(PidLock::held(folder.file("none.pid")));
}

TEST(Service, StartRunsOneDetachedDaemonThatStopEnds)
{
    TempFolder folder;
    const std::vector<std::string> where{"--socket", folder.file("v.sock"), "--home", folder.file("data")};
    auto args = [&](const char *command) {
        std::vector<std::string> a{command};
        a.insert(a.end(), where.begin(), where.end());
        return a;
    };
    const auto started = runDaemonCommand(args("start"));
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_NE(started.out.find("vantled is running (process "), std::string::npos) << started.out;
    const std::string pid = fileText(folder.file("data/vantled.pid"));
    ASSERT_FALSE(pid.empty());
    RawClient client(folder.file("v.sock"));
    EXPECT_EQ(client.hello()["protocol_version"].asInt(), 1);

    const auto again = runDaemonCommand(args("start"));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "vantled is already running (process " + pid.substr(0, pid.find('\n')) + ").\n");
    EXPECT_EQ(runDaemonCommand(args("status")).status, 0);

    const auto stopped = runDaemonCommand(args("stop"));
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "vantled stopped.\n");
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(runDaemonCommand(args("status")).status, 3);
}

TEST(Service, TheSocketsFolderMustBeARealPrivateFolderOfItsOwn)
{
    TempFolder folder;
    ASSERT_EQ(::mkdir(folder.file("open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.file("open").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.file("real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(folder.file("real").c_str(), folder.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.file("theirs").c_str(), 0700), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.file("theirs").c_str(), 65534, 65534), 0);
    }
    struct Case {
        std::string socketFolder;
        std::string says;
    };
    std::vector<Case> cases{{"open", "Other accounts may write"}, {"link", "is a symbolic link"}};
    // Only root can give a folder to another account.
    if (root)
        cases.push_back({"theirs", "belongs to another account"});
    for (const Case &c : cases) {
        const auto run = runDaemonCommand({"--foreground", "--socket", folder.file(c.socketFolder + "/v.sock"), "--home",
                                           folder.file("data-" + c.socketFolder)});
        EXPECT_EQ(run.status, 1) << c.socketFolder;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.socketFolder << ": " << run.err;
    }
    // A path that is there and is no socket is left alone.
    std::ofstream(folder.file("real/v.sock")) << "keep me";
    const auto run = runDaemonCommand({"--foreground", "--socket", folder.file("real/v.sock"), "--home", folder.file("data")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fileText(folder.file("real/v.sock")), "keep me");
}

// The daemon's keys and chats live only in folders no other account can swap: a data folder that
// is a link, or a folder on its way from the home that others may write to, is refused.
TEST(Service, TheDataFolderAndTheFoldersOnItsWayFromTheHomeMustBeItsOwnAlone)
{
    TempFolder folder;
    const std::string home = folder.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.file("elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(folder.file("elsewhere").c_str(), (home + "/linked").c_str()), 0);
    ASSERT_EQ(::mkdir((home + "/shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((home + "/shared").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((home + "/mine").c_str(), 0700), 0);
    struct Case {
        std::string data;
        std::string says; // empty: it starts
    } cases[] = {
        {home + "/linked", "is a symbolic link"},
        {home + "/shared/vantled", "Other accounts may write to the folder " + home + "/shared"},
        {home + "/mine/vantled", ""},
    };
    for (const Case &c : cases) {
        if (c.says.empty()) {
            DaemonProcess daemon(folder.path(), {"--home", c.data}, {"HOME=" + home});
            EXPECT_TRUE(daemon.listening()) << c.data << ": " << daemon.errors();
            continue;
        }
        const auto run = runDaemonCommand({"--foreground", "--socket", folder.file("v.sock"), "--home", c.data},
                                          {"HOME=" + home});
        EXPECT_EQ(run.status, 1) << c.data;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.data << ": " << run.err;
    }
}

// Set Up installs bubblewrap while the daemon runs, then greets it afresh: the sandbox it reports
// (and confines agents with) is the one there now, not the one there when it started.
TEST(Service, TheSandboxIsLookedForAgainAtEachGreeting)
{
    TempFolder folder;
    const std::string bin = folder.file("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    const char *oldPath = std::getenv("PATH");
    const std::string keptPath = oldPath ? oldPath : "";
    ::setenv("PATH", bin.c_str(), 1);
    DaemonProcess daemon(folder.path());
    ::setenv("PATH", keptPath.c_str(), 1);
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    {
        RawClient client(daemon.socket());
        const auto sandbox = client.hello()["host"]["agent_sandbox"];
        EXPECT_FALSE(sandbox["enabled"].asBool());
        EXPECT_NE(sandbox["reason"].asString().find("install bubblewrap"), std::string::npos);
    }
    {
        std::ofstream program(bin + "/bwrap");
        program << "#!/bin/sh\nexit 0\n";
    }
    ASSERT_EQ(::chmod((bin + "/bwrap").c_str(), 0700), 0);
    RawClient client(daemon.socket());
    const auto sandbox = client.hello()["host"]["agent_sandbox"];
    EXPECT_TRUE(sandbox["enabled"].asBool());
    EXPECT_EQ(sandbox["kind"].asString(), "bubblewrap");
}

TEST(Service, InstallServiceWritesAUserUnitThatRunsThisProgramInTheForeground)
{
    TempFolder folder;
    const auto run = runDaemonCommand({"install-service", "--no-enable", "--home", folder.file("my data")},
                                      {"XDG_CONFIG_HOME=" + folder.file("config"), "HOME=" + folder.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string unit = fileText(folder.file("config/systemd/user/vantled.service"));
    EXPECT_NE(unit.find("ExecStart=\"" + daemonBinary() + "\" --foreground\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Environment=\"VANTLED_HOME=" + folder.file("my data") + "\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=default.target"), std::string::npos);
}

TEST(Service, TheAccountServiceIsStartedAgainOnlyAsSetUpKeptItForAProcess)
{
    const struct {
        const char *conf;
        const char *address;
        int port;
    } cases[] = {
        {"how=process\naddress=127.0.0.1\nport=8443\n", "127.0.0.1", 8443},
        {"how=process\naddress=0.0.0.0\nport=1\n", "0.0.0.0", 1},
        {"port=65535\nhow=process\naddress=0.0.0.0", "0.0.0.0", 65535}, // any order, no last line end
        {"how=systemd\naddress=127.0.0.1\nport=8443\n", nullptr, 0},    // its user manager keeps it
        {"address=127.0.0.1\nport=8443\n", nullptr, 0},
        {"how=process\naddress=10.0.0.1\nport=8443\n", nullptr, 0},
        {"how=process\naddress=127.0.0.1 --plain\nport=8443\n", nullptr, 0},
        {"how=process\naddress=127.0.0.1\nport=0\n", nullptr, 0},
        {"how=process\naddress=127.0.0.1\nport=65536\n", nullptr, 0},
        {"how=process\naddress=127.0.0.1\nport=+80\n", nullptr, 0},
        {"how=process\naddress=127.0.0.1\nport=80 \n", nullptr, 0},
        {"how=process\naddress=127.0.0.1\nport=\n", nullptr, 0},
    };
    for (const auto &c : cases) {
        const auto start = account_service::startOf(c.conf);
        if (!c.address) {
            EXPECT_FALSE(start) << c.conf;
            continue;
        }
        ASSERT_TRUE(start) << c.conf;
        EXPECT_EQ(start->address, c.address) << c.conf;
        EXPECT_EQ(start->port, c.port) << c.conf;
    }
}

// A stand-in for the program that notes its arguments beside itself and waits to be ended: the
// daemon starts it detached, with no signal blocked (the daemon blocks its own), its process id
// in service.pid; a folder another account may change is refused and nothing runs; and a copy that
// runs already is left alone.
TEST(Service, AStoppedAccountServiceIsStartedFromFoldersOfItsOwnOnly)
{
    TempFolder home;
    const std::string folder = home.file(".local/share/vantle-service");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "/bin' && chmod -R go-w '" + home.path() + "'").c_str()), 0);
    const std::string program = folder + "/bin/vantle-service";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$0.args\"\nexec sleep 30\n";
    }
    ::chmod(program.c_str(), 0755);
    {
        std::ofstream conf(folder + "/serve.conf");
        conf << "how=process\naddress=0.0.0.0\nport=8443\n";
    }
    const auto processIdIn = [](const std::string &path) { return pid_t(std::atoi(fileText(path).c_str())); };
    std::string why;

    for (const std::string &open : {folder + "/bin", home.file(".local/share")}) {
        ::chmod(open.c_str(), 0775);
        EXPECT_EQ(account_service::startIfStopped(home.path(), &why), account_service::Outcome::refused) << open;
        EXPECT_NE(why.find("not this account's alone"), std::string::npos) << why;
        ::chmod(open.c_str(), 0755);
    }
    EXPECT_EQ(fileText(program + ".args"), "");

    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, &before);
    why.clear();
    const auto outcome = account_service::startIfStopped(home.path(), &why);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_EQ(outcome, account_service::Outcome::started) << why;
    const pid_t started = processIdIn(folder + "/service.pid");
    ASSERT_GT(started, 0);
    // Started, it is given however long a loaded machine takes to run it.
    for (int i = 0; i < 1200 && fileText(program + ".args").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fileText(program + ".args"), "serve --data " + folder + " --address 0.0.0.0 --port 8443\n");
    const std::string status = fileText("/proc/" + std::to_string(started) + "/status");
    EXPECT_NE(status.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_EQ(::kill(started, SIGTERM), 0);

    // A process of the program itself (here a copy of sleep in its place) counts as running.
    ASSERT_EQ(std::system(("cp /bin/sleep '" + program + "'").c_str()), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::execl(program.c_str(), program.c_str(), "30", nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 3000; ++i) {
        char exe[4096] = {};
        if (::readlink(("/proc/" + std::to_string(copy) + "/exe").c_str(), exe, sizeof exe - 1) > 0 && exe == program)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(account_service::startIfStopped(home.path(), &why), account_service::Outcome::running);
    ::kill(copy, SIGKILL);
    ::waitpid(copy, nullptr, 0);
}

} // namespace
