// The shipped executable on its own: statically linked for its machine, and serving a client.
// CTest runs it for this machine's build and, under qemu-user, for the aarch64 build
// (VANTLED_SMOKE_BINARY, VANTLED_SMOKE_RUNNER, VANTLED_SMOKE_MACHINE).

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <elf.h>
#include <sys/stat.h>

namespace {

using namespace vantled_test;

// Reads the ELF header and program headers straight from the file, so the executable is never
// started and a build for another machine can be checked on this one.
TEST(Smoke, TheExecutableIsStaticForItsMachineAndSmall)
{
    std::ifstream file(daemonBinary(), std::ios::binary);
    Elf64_Ehdr header{};
    ASSERT_TRUE(file.read(reinterpret_cast<char *>(&header), sizeof header)) << daemonBinary();
    ASSERT_EQ(std::string(reinterpret_cast<char *>(header.e_ident), 4),
              "\x7f"
              "ELF");
    // Unset means x86_64. Only the exact value "aarch64" selects EM_AARCH64 below; every other
    // value is checked as x86-64.
    const char *machine = std::getenv("VANTLED_SMOKE_MACHINE");
    const std::string expected = machine ? machine : "x86_64";
    EXPECT_EQ(header.e_machine, expected == "aarch64" ? EM_AARCH64 : EM_X86_64);
    // No program interpreter and no dynamic section: no shared library is looked for.
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program{};
        // Entries lie e_phentsize bytes apart from e_phoff, so with 56-byte entries the one at
        // index 2 starts 112 bytes past it. Widening i first keeps the product in 64 bits.
        file.seekg(std::streamoff(header.e_phoff + uint64_t(i) * header.e_phentsize));
        ASSERT_TRUE(file.read(reinterpret_cast<char *>(&program), sizeof program));
        EXPECT_NE(program.p_type, uint32_t(PT_INTERP));
        EXPECT_NE(program.p_type, uint32_t(PT_DYNAMIC));
    }
    struct stat info {};
    ASSERT_EQ(::stat(daemonBinary().c_str(), &info), 0);
    EXPECT_LT(info.st_size, 10 * 1024 * 1024);
}

TEST(Smoke, ItGreetsKeepsAChatAndReplaysItAfterARestart)
{
    // Both daemons below use this folder, which is how the second one can know the first one's
    // chat. The chat's id is declared out here too, since it has to outlive the first daemon.
    TempFolder folder;
    std::string chat;
    {
        DaemonProcess daemon(folder.path());
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        RawClient client(daemon.socket());
        const auto hello = client.hello();
        const char *machine = std::getenv("VANTLED_SMOKE_MACHINE");
        EXPECT_EQ(hello["host"]["arch"].asString(), machine ? machine : "x86_64");
        EXPECT_EQ(hello["host"]["os"].asString(), "linux");
        chat = client.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
        for (int i = 1; i <= 3; ++i)
            client.call("test.event",
                        object({{"session_id", chat}, {"event", object({{"type", "agent_message"}, {"text", "piece"}})}}));
        // The first daemon must have ended, with exit code 0, before the second starts on the same
        // folder.
        EXPECT_EQ(daemon.stop(), 0);
    }
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    std::vector<json::Value> replayed;
    // Events sent ahead of the attach reply are collected in `replayed`. A tail of 2 out of the
    // three events gives numbers 2 and 3, hence first_seq 2 and replayed_to 3.
    const auto attach = client.replyTo(client.send("session.attach", object({{"session_id", chat}, {"tail", 2}})), &replayed);
    ASSERT_TRUE(attach);
    EXPECT_EQ((*attach)["result"]["replayed_to"].asInt(), 3);
    EXPECT_EQ((*attach)["result"]["first_seq"].asInt(), 2);
    // Stops the test on a wrong count, because the next line indexes the second element.
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_EQ(replayed[1]["params"]["event"]["text"].asString(), "piece");
}

} // namespace
