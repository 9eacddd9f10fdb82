// Telling a taken local port from a start failure, the sentence that names its holder, the
// search for the next free port, and finding the holder in the process tables.

#include "core/Errors.h"
#include "core/platform/PortBinding.h"
#include "core/platform/PortHolder.h"
#include "core/platform/ProcPortHolders.h"
#include "forwards/PortInUse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The expected port is an optional: a value means the failure was recognised as a taken port, and
// nullopt means it has to be reported like any other start failure.
TEST(PortInUse, RecognisesTakenPortsInStartFailures)
{
    struct Case {
        std::exception_ptr error;
        std::optional<qint64> port;
    };
    // An error made by portTaken gives its port whatever its text says, here 5173 from "whatever".
    // An error made by failed is judged by its sentence, so both the digits and the exact wording
    // count: "Port  is already" and "is busy" give nothing. The same sentence in an ssh error or a
    // plain runtime_error is not taken, and neither is a null exception_ptr.
    const QList<Case> cases = {
        {std::make_exception_ptr(CoreError::portTaken(5173, "whatever")), 5173},
        {std::make_exception_ptr(CoreError::failed("Port 8080 is already in use on this device.")), 8080},
        {std::make_exception_ptr(CoreError::failed("Port  is already in use on this device.")), std::nullopt},
        {std::make_exception_ptr(CoreError::failed("Port 8080 is busy.")), std::nullopt},
        {std::make_exception_ptr(CoreError::ssh("Port 8080 is already in use on this device.")), std::nullopt},
        {std::make_exception_ptr(std::runtime_error("Port 8080 is already in use on this device.")), std::nullopt},
        {std::exception_ptr(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PortInUse::portIn(c.error), c.port);
}

TEST(PortInUse, MessageNamesTheHolderOrAnotherApp)
{
    // The third value, 3001, does not appear in the sentence; only the taken port and the holder
    // do.
    EXPECT_EQ((PortInUse{3000, QStringLiteral("Terminal (node)"), 3001}.message()), "Port 3000 is in use by Terminal (node).");
    EXPECT_EQ((PortInUse{3000, std::nullopt, std::nullopt}.message()), "Port 3000 is in use by another app.");
}

TEST(PortInUse, HolderNamesJoinTheAppAndTheProcess)
{
    // App and process are joined only when they differ by more than case: "Firefox" with "firefox"
    // stays one name. Without an app the process stands alone, and with neither there is no name
    // at all.
    EXPECT_EQ((PortHolder{1, QStringLiteral("Terminal"), QStringLiteral("node")}.displayName()), "Terminal (node)");
    EXPECT_EQ((PortHolder{1, QStringLiteral("Firefox"), QStringLiteral("firefox")}.displayName()), "Firefox");
    EXPECT_EQ((PortHolder{1, std::nullopt, QStringLiteral("postgres")}.displayName()), "postgres");
    EXPECT_EQ((PortHolder{1, std::nullopt, std::nullopt}.displayName()), std::nullopt);
}

// The probe is passed in, so the search can be followed port by port without opening a socket.
TEST(PortInUse, NextFreePortSearchesTheFiftyAfterAndSkipsTheGivenOnes)
{
    QList<qint64> tried;
    auto noneFree = [&](qint64 port, const QString &) {
        tried << port;
        return false;
    };
    EXPECT_EQ(PortInUse::nextFreePort(3000, "localhost", {}, noneFree), std::nullopt);
    EXPECT_EQ(tried.first(), 3001);
    EXPECT_EQ(tried.last(), 3050);
    EXPECT_EQ(tried.size(), 50);

    tried.clear();
    // The search ends at the highest port number. From 65500 it tries 65501 to 65535, 35 ports
    // instead of 50, and from 65535 it never calls the probe.
    EXPECT_EQ(PortInUse::nextFreePort(65500, "localhost", {}, noneFree), std::nullopt);
    EXPECT_EQ(tried.last(), 65535);
    tried.clear();
    EXPECT_EQ(PortInUse::nextFreePort(65535, "localhost", {}, noneFree), std::nullopt);
    EXPECT_TRUE(tried.isEmpty());

    // A port to skip is never offered, even when it could be bound; the host is passed through.
    QString host;
    auto allFree = [&](qint64, const QString &h) {
        host = h;
        return true;
    };
    EXPECT_EQ(PortInUse::nextFreePort(3000, "0.0.0.0", {3001, 3002}, allFree), 3003);
    EXPECT_EQ(host, "0.0.0.0");
}

TEST(PortHolders, AListenerOfThisProcessIsFoundOnEveryAddressItBinds)
{
    // This process listens on a port of all IPv4 interfaces (not loopback alone).
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The zeroed struct leaves sin_port at 0, so bind lets the kernel pick a free port and the
    // test depends on no fixed number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    // getsockname reads this as the size of the buffer, so it is set before the call. The port
    // comes back in network byte order, hence ntohs.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);

    const ProcPortHolders holders(QStringLiteral("/proc"), [](const QString &) { return std::optional<QString>(); });
    const auto holder = holders.holder(port);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, qint32(::getpid()));
    // This expects the running test program to be called test_forwards, so renaming the binary
    // means changing this line.
    EXPECT_EQ(holder->process, QStringLiteral("test_forwards"));
    // This has to run before the close below, while the listener still holds the port.
    EXPECT_FALSE(port_binding::portIsFree(port, QStringLiteral("0.0.0.0")));
    ::close(fd);

    // Nobody holds it any more.
    EXPECT_FALSE(holders.holder(port).has_value());
    // The listener never accepted a connection, so no lingering connection keeps the port taken
    // after the close.
    EXPECT_TRUE(port_binding::portIsFree(port, QStringLiteral("localhost")));
}
