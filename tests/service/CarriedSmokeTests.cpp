// The copy of vantle-service the app carries, on its own: statically linked for its machine,
// serving on loopback with its accounts in SQLite, and saying plainly that it has no PostgreSQL.
// CTest runs it for this machine's build and, under qemu-user, for the aarch64 build
// (CARRIED_SERVICE_BINARY, CARRIED_SERVICE_RUNNER, CARRIED_SERVICE_MACHINE).

#include "ServiceRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <elf.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace service_test;

std::string environment(const char *name, const std::string &fallback = {})
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string binary()
{
    return environment("CARRIED_SERVICE_BINARY", CARRIED_SERVICE_PATH);
}

struct Child {
    pid_t pid = -1;
    int out = -1;    // its standard output and error
    int status = -1; // the exit status once it ended
};

Child start(const std::vector<std::string> &args)
{
    std::vector<std::string> all;
    if (const std::string runner = environment("CARRIED_SERVICE_RUNNER"); !runner.empty())
        all.push_back(runner);
    all.push_back(binary());
    all.insert(all.end(), args.begin(), args.end());
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    Child run;
    run.pid = fork();
    if (run.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    run.out = pipeEnds[0];
    return run;
}

// Reads until `until` shows in the output, the output ends, or 60 s pass (qemu is slow).
std::string readUntil(Child &run, const std::string &until)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((until.empty() || text.find(until) == std::string::npos) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{run.out, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(run.out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Runs to the end: the exit status and everything it wrote.
std::pair<int, std::string> runToEnd(const std::vector<std::string> &args)
{
    Child run = start(args);
    const std::string text = readUntil(run, {});
    close(run.out);
    int status = 0;
    waitpid(run.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}
} // namespace

TEST(CarriedService, IsStaticForItsMachineAndSmall)
{
    std::ifstream file(binary(), std::ios::binary);
    Elf64_Ehdr header{};
    ASSERT_TRUE(file.read(reinterpret_cast<char *>(&header), sizeof header)) << binary();
    ASSERT_EQ(std::string(reinterpret_cast<char *>(header.e_ident), 4),
              "\x7f"
              "ELF");
    const std::string machine = environment("CARRIED_SERVICE_MACHINE", "x86_64");
    EXPECT_EQ(header.e_machine, machine == "aarch64" ? EM_AARCH64 : EM_X86_64);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        file.seekg(std::streamoff(header.e_phoff + uint64_t(i) * header.e_phentsize));
        ASSERT_TRUE(file.read(reinterpret_cast<char *>(&program), sizeof program));
        EXPECT_NE(program.p_type, uint32_t(PT_INTERP));
        EXPECT_NE(program.p_type, uint32_t(PT_DYNAMIC));
    }
    struct stat info {};
    ASSERT_EQ(::stat(binary().c_str(), &info), 0);
    EXPECT_LT(info.st_size, 20 * 1024 * 1024);
}

TEST(CarriedService, ServesOnLoopbackWithThePinItShowsAndRefusesADatabaseAddress)
{
    TempFolder data;
    const auto [shown, pinText] = runToEnd({"show-pin", "--data", data.path()});
    ASSERT_EQ(shown, 0) << pinText;
    const std::string pin = pinText.substr(0, pinText.find('\n'));
    ASSERT_EQ(pin.rfind("sha256:", 0), 0u) << pinText;
    ASSERT_EQ(pin.size(), 7u + 64u);

    Child served = start({"serve", "--data", data.path(), "--address", "127.0.0.1", "--port", "0"});
    const std::string line = readUntil(served, "\n");
    // The same certificate as show-pin made: the same pin in the line the install reads.
    EXPECT_NE(line.find("listening on https://127.0.0.1:"), std::string::npos) << line;
    EXPECT_NE(line.find(" pin " + pin), std::string::npos) << line;
    ::kill(served.pid, SIGTERM);
    int status = 0;
    waitpid(served.pid, &status, 0);
    close(served.out);

    // Plain on loopback, to ask it something without TLS: it answers from its data folder and
    // its accounts open in SQLite.
    {
        std::ofstream status(data.path() + "/app-status.json");
        status << R"({"notice":"carried"})";
    }
    Child plain = start({"serve", "--data", data.path(), "--plain", "--port", "0"});
    const std::string plainLine = readUntil(plain, "\n");
    const size_t colon = plainLine.rfind(':');
    ASSERT_NE(plainLine.find("listening on http://127.0.0.1:"), std::string::npos) << plainLine;
    const uint16_t port = uint16_t(std::atoi(plainLine.c_str() + colon + 1));
    const Reply reply = request(port, "GET", "/v1/app-status");
    EXPECT_EQ(reply.status, 200) << reply.head;
    EXPECT_NE(reply.body.find("carried"), std::string::npos) << reply.body;
    ::kill(plain.pid, SIGTERM);
    waitpid(plain.pid, &status, 0);
    close(plain.out);
    struct stat info {};
    EXPECT_EQ(::stat((data.path() + "/accounts.db").c_str(), &info), 0);

    const auto [refused, said] = runToEnd({"serve", "--data", data.path(), "--database", "postgresql://u@127.0.0.1/db"});
    EXPECT_EQ(refused, 2);
    EXPECT_NE(said.find("SQLite only"), std::string::npos) << said;
}
