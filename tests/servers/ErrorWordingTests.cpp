/*
 * Pins the exact sentences that describeConnectionError gives for failed connections, and the host
 * checks isLocalHostName, isLocalhost and isPrivateHost. The wording tests build an error, pass it
 * with or without a server name, host, port and system, and compare the whole string, so even a
 * changed comma fails. The name takes the place of "the server", host and port say where a refused
 * attempt went, and the system picks the hint that follows. The tests share no state, so their
 * order doesn't matter.
 */
#include "Printers.h"
#include "core/Errors.h"
#include "servers/ConnectionErrors.h"
#include "servers/LoginCheck.h"

#include <QSysInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using CK = CoreError::ConnectionKind;

// One row of the table below: an error with the sentence expected for it without and with a server
// name. Where the two strings are equal, the name must make no difference.
struct Case {
    CoreError error;
    QString withoutName;
    QString withName; // server name "Atlas"
};
} // namespace

// Failures with a known kind get a fixed sentence, and the text they carry, such as "x" or "bye",
// must not show. failed, portTaken, daemonError and otherFailure show their message as it stands;
// for daemonError the code and the "detail" text are left out.
TEST(ConnectionErrorWording, EveryCoreErrorCase)
{
    // The ssh rows carry free text, which is matched by words without regard to case. "Connection
    // REFUSED by peer, timeout" fits two groups and must come out as refused, so the check for a
    // refusal has to win over the one for a timeout. "Channel Open Failure" fits no group and
    // comes back unchanged.
    const std::vector<Case> cases{
        {CoreError::hostKeyChanged("old", "new"),
         "The server's identity has changed, so Vantle stopped before sending anything. If the server was rebuilt, "
         "check its new identity and pin it again.",
         "Atlas's identity has changed, so Vantle stopped before sending anything. If the server was rebuilt, check "
         "its new identity and pin it again."},
        {CoreError::daemonError(-32601, "No such method", "detail"), "No such method", "No such method"},
        {CoreError::failed("Disk full."), "Disk full.", "Disk full."},
        {CoreError::portTaken(8080, "Port 8080 is in use."), "Port 8080 is in use.", "Port 8080 is in use."},
        {CoreError::connectionFailed(CK::connectionRefused, "x"),
         "Nothing is accepting SSH connections. If it's a Mac, Remote Login is off. On Linux, check that its SSH server "
         "is running and listening on that port.",
         "Nothing at Atlas is accepting SSH connections. If it's a Mac, Remote Login is off. On Linux, check that its "
         "SSH server is running and listening on that port."},
        {CoreError::connectionFailed(CK::timedOut, "x"),
         "The server didn't answer. Check the address, and that this device is on the same network or VPN.",
         "Atlas didn't answer. Check the address, and that this device is on the same network or VPN."},
        {CoreError::connectionFailed(CK::hostNotFound, "x"), "Couldn't find the server on the network. Check the name.",
         "Couldn't find Atlas on the network. Check the name."},
        {CoreError::connectionFailed(CK::networkUnreachable, "x"), "This device can't reach the server's network.",
         "This device can't reach Atlas's network."},
        {CoreError::connectionFailed(CK::otherFailure, "Protocol error 7"), "Protocol error 7", "Protocol error 7"},
        {CoreError::signedOut("bye"), "This device was signed out of your account. Sign in again to sync.",
         "This device was signed out of your account. Sign in again to sync."},
        {CoreError::accountKeyChanged(),
         "A device was removed from your account, so its encryption key changed. Enter your master password to continue.",
         "A device was removed from your account, so its encryption key changed. Enter your master password to continue."},
        {CoreError::authenticationFailed(), "The server didn't accept the login.", "Atlas didn't accept the login."},
        {CoreError::notConnected(), "The connection to the server closed.", "The connection to Atlas closed."},
        {CoreError::ssh("Connection REFUSED by peer, timeout"), "The server refused the connection.",
         "Atlas refused the connection."},
        {CoreError::ssh("Read TIMED OUT"), "The server didn't answer.", "Atlas didn't answer."},
        {CoreError::ssh("socket timeout"), "The server didn't answer.", "Atlas didn't answer."},
        {CoreError::ssh("DNS lookup failed"), "Couldn't find the server on the network.", "Couldn't find Atlas on the network."},
        {CoreError::ssh("Could not resolve host"), "Couldn't find the server on the network.",
         "Couldn't find Atlas on the network."},
        {CoreError::ssh("Channel Open Failure"), "Channel Open Failure", "Channel Open Failure"},
    };
    // Neither call passes a host or port, so this table covers the effect of the name alone. The
    // expected sentence is added to the message so that a failure shows which row it came from.
    for (const auto &c : cases) {
        EXPECT_EQ(describeConnectionError(c.error), c.withoutName) << c.withoutName.toStdString();
        EXPECT_EQ(describeConnectionError(c.error, QString("Atlas")), c.withName) << c.withName.toStdString();
    }
}

// With host and port given, they follow the name in round brackets, or stand in its place when
// there is no name.
TEST(ConnectionErrorWording, ARefusedConnectionNamesTheAddressAndPortTried)
{
    const auto refused = CoreError::connectionFailed(CK::connectionRefused, "Connection refused");
    // This ending is shared by the cases below because no system is passed and none of the hosts
    // is this computer. It starts with a space so that it can follow the place directly.
    const QString fix = " is accepting SSH connections. If it's a Mac, Remote Login is off. On Linux, check that its SSH "
                        "server is running and listening on that port.";
    // The host is passed with spaces around it, and the sentence must show it trimmed.
    EXPECT_EQ(describeConnectionError(refused, QString("web"), QString(" 192.0.2.5 "), quint16(2222)),
              "Nothing at web (192.0.2.5:2222)" + fix);
    EXPECT_EQ(describeConnectionError(refused, std::nullopt, QString("192.0.2.5"), quint16(2222)),
              "Nothing at 192.0.2.5:2222" + fix);
    // A server named by its address is not named twice; an IPv6 address is bracketed.
    EXPECT_EQ(describeConnectionError(refused, QString("192.0.2.1"), QString("192.0.2.1"), quint16(22)),
              "Nothing at 192.0.2.1:22" + fix);
    // Name and host are the same address although only the host has brackets, so the comparison
    // has to see past them. The output carries a single pair of brackets, not two.
    EXPECT_EQ(describeConnectionError(refused, QString("2001:db8::1"), QString("[2001:db8::1]"), quint16(22)),
              "Nothing at [2001:db8::1]:22" + fix);
    // Without the port (reached through a relay) only the name is known.
    EXPECT_EQ(describeConnectionError(refused, QString("web"), QString("192.0.2.5")), "Nothing at web" + fix);
}

// The host decides the hint, not the name: when it points to this computer, the advice about Macs
// and Linux is replaced by one sentence about this computer's SSH server.
TEST(ConnectionErrorWording, ARefusedConnectionToThisComputerNamesOnlyItsSshServer)
{
    const auto refused = CoreError::connectionFailed(CK::connectionRefused, "Connection refused");
    const QString fix = " is accepting SSH connections. Check that this computer's SSH server is running and listening "
                        "on that port.";
    const struct {
        QString host, place;
    } cases[] = {
        {" 127.0.0.5 ", "127.0.0.5:22"},
        {"[::1]", "[::1]:22"},
        {"LocalHost", "LocalHost:22"},
        {QSysInfo::machineHostName(), QSysInfo::machineHostName() + ":22"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeConnectionError(refused, std::nullopt, c.host, quint16(22)), "Nothing at " + c.place + fix)
            << c.host.toStdString();
    // The place is built as for a remote server, name first and address behind it; the hint alone
    // differs.
    EXPECT_EQ(describeConnectionError(refused, QString("This Computer"), QString("127.0.0.1"), quint16(2222)),
              "Nothing at This Computer (127.0.0.1:2222)" + fix);
    // A name that only starts like this computer's is another machine.
    EXPECT_EQ(describeConnectionError(refused, std::nullopt, QString("localhost.example.com"), quint16(22)),
              "Nothing at localhost.example.com:22 is accepting SSH connections. If it's a Mac, Remote Login is off. On "
              "Linux, check that its SSH server is running and listening on that port.");
}

TEST(ConnectionErrorWording, ARefusedConnectionNamesTheSwitchOfTheKnownSystem)
{
    const auto refused = CoreError::connectionFailed(CK::connectionRefused, "Connection refused");
    const QString opening = "Nothing at web (192.0.2.5:22) is accepting SSH connections. ";
    const QString both = "If it's a Mac, Remote Login is off. On Linux, check that its SSH server is running and "
                         "listening on that port.";
    const QString sshServer = "Check that its SSH server is running and listening on that port.";
    // No record, "other" and an empty kind lead to the two-part hint, so a kind that tells nothing
    // is treated like no record. "mac" gets the Remote Login hint alone, and the remaining kinds,
    // "windows" included, get the one about the SSH server.
    const struct {
        std::optional<QString> kind;
        QString hint;
    } cases[] = {
        {std::nullopt, both},
        {"other", both},
        {"", both},
        {"mac", "Remote Login is off on that Mac."},
        {"linux", sshServer},
        {"raspberryPi", sshServer},
        {"container", sshServer},
        {"bsd", sshServer},
        {"windows", sshServer},
    };
    for (const auto &c : cases) {
        // An absent kind becomes an absent ServerSystem, not one with empty text. The first and
        // third rows therefore test different inputs although they expect the same hint.
        const std::optional<ServerSystem> system = c.kind ? std::optional(ServerSystem{*c.kind}) : std::nullopt;
        EXPECT_EQ(describeConnectionError(refused, QString("web"), QString("192.0.2.5"), quint16(22), system), opening + c.hint)
            << c.kind.value_or("(unknown)").toStdString();
        // Through the error as it was caught.
        EXPECT_EQ(
            describeConnectionError(std::make_exception_ptr(refused), QString("web"), QString("192.0.2.5"), quint16(22), system),
            opening + c.hint);
    }
    // This computer is worded as this computer whatever its record says; other kinds of failure
    // do not depend on the system.
    EXPECT_EQ(describeConnectionError(refused, std::nullopt, QString("127.0.0.1"), quint16(22), ServerSystem{"mac"}),
              "Nothing at 127.0.0.1:22 is accepting SSH connections. Check that this computer's SSH server is running "
              "and listening on that port.");
    // For a timeout, the address, the port and "mac" leave no trace in the sentence; the name is
    // the one argument that shows.
    EXPECT_EQ(describeConnectionError(CoreError::connectionFailed(CK::timedOut, {}), QString("web"), QString("192.0.2.5"),
                                      quint16(22), ServerSystem{"mac"}),
              "web didn't answer. Check the address, and that this device is on the same network or VPN.");
}

TEST(ConnectionErrorWording, AnUnreachableLocalHostIsWordedAsAnyOther)
{
    // Linux has no local network permission that could be blocking it.
    const auto unreachable = CoreError::connectionFailed(CK::networkUnreachable, {});
    // The list mixes local names and addresses with public ones, and adds spaces, capitals and
    // brackets. The host must not affect this sentence, so one expected text serves the whole
    // list.
    for (const char *host : {"  MyMac.Local ", "192.168.1.20", "[fd00::1]", "8.8.8.8", "example.com"})
        EXPECT_EQ(describeConnectionError(unreachable, QString("Atlas"), QString(host)),
                  "This device can't reach Atlas's network.")
            << host;
    EXPECT_EQ(describeConnectionError(unreachable), "This device can't reach the server's network.");
    // Other kinds for a local host keep their own sentence.
    EXPECT_EQ(describeConnectionError(CoreError::connectionFailed(CK::timedOut, {}), std::nullopt, QString("pi.local")),
              "The server didn't answer. Check the address, and that this device is on the same network or VPN.");
}

TEST(ConnectionErrorWording, OtherErrorsKeepTheirOwnText)
{
    // The name and host passed here must not be worked into a message that comes from another kind
    // of error.
    EXPECT_EQ(describeConnectionError(SignerError("The key couldn't sign."), QString("Atlas"), QString("127.0.0.1")),
              "The key couldn't sign.");
    // An empty message stays empty; no general sentence is put in its place.
    EXPECT_EQ(describeConnectionError(UserError("")), "");
    EXPECT_EQ(describeConnectionError(std::runtime_error("plain")), "plain");
    // A stored exception must give the same text as the error inside it, so callers can hand over
    // what they caught without unpacking it.
    EXPECT_EQ(describeConnectionError(std::make_exception_ptr(CoreError::notConnected())),
              "The connection to the server closed.");
}

TEST(HostNames, LocalNetworkNames)
{
    for (const char *host : {"  MAC.LOCAL  ", "box.local.", "10.0.0.1", "172.31.255.1", "192.168.0.1", "169.254.10.2",
                             "[fe80::1]", "fd12::3", "fc00::", "febf::1", "fe80::1%eth0"})
        EXPECT_TRUE(isLocalHostName(host)) << host;
    // Loopback doesn't count here: "::1" and "localhost" are false, though isLocalhost accepts
    // both. ".localdomain" must not pass for ".local", and "10.0.0", with three parts instead of
    // four, must not match by its first number.
    for (const char *host :
         {"172.32.0.1", "169.253.0.1", "fec0::1", "box.localdomain", "8.8.8.8", "::1", "localhost", "10.0.0", "010.0.0.1x", ""})
        EXPECT_FALSE(isLocalHostName(host)) << host;
}

TEST(HostNames, ThisMachineOrPrivate)
{
    for (const char *host : {"LOCALHOST", "dev.localhost", "127.8.9.10", "100.100.1.1", "100.64.0.1", "100.127.255.255", "::1",
                             "mac.local", "192.168.2.2"})
        EXPECT_TRUE(isLocalhost(host)) << host;
    // Brackets are not removed by this check: "[::1]" is false although "::1" is true, so a caller
    // has to pass the bare address.
    for (const char *host : {"100.128.0.1", "100.63.255.255", "100.200.0.1", "8.8.8.8", "[::1]", "example.com"})
        EXPECT_FALSE(isLocalhost(host)) << host;
    // The loop above has shown isLocalhost to be false for this address, so agreement means that
    // isPrivateHost must be false too.
    EXPECT_EQ(isPrivateHost("100.200.0.1"), isLocalhost("100.200.0.1"));
}
