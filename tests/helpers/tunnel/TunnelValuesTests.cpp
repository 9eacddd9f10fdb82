// The tunnel's messages and report as JSON, the resolver, and the network plan's arithmetic.

#include "TunnelFakes.h"

#include "core/Json.h"
#include "core/tunnel/TunnelMessage.h"
#include "helpers/tunnel/control/HostAddresses.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <gtest/gtest.h>

namespace tunnel_test {
namespace {

// Each message is written with data(), read back with fromData() and compared as a whole value.
// The second half feeds in bytes that don't describe a message, and the last part does the same
// round trip for the report.
TEST(TunnelMessage, EachKindComesBackAndUnreadableBytesAskForTheReport)
{
    // The work has both a plan and a served entry, so neither half can drop out of the JSON
    // unseen.
    TunnelWork work{plan({hop(QStringLiteral("r.example"))}, TunnelPlan::Mode::network),
                    {served(QUuid::createUuid(), QStringLiteral("alpha"), {hop(QStringLiteral("a.example"))}, 2)}};
    work.plan->hops[0].login = {TunnelPlan::Login::Kind::savedKey, QStringLiteral("SHA256:x"),
                                QStringLiteral("ssh-ed25519 AAAA")};
    // The two signatures cover both outcomes: bytes without an error, and an error without bytes.
    // An absent value must come back absent, since an empty optional doesn't equal one that holds
    // an empty text.
    const QList<TunnelMessage> messages = {
        {TunnelMessage::Work{work}},
        {TunnelMessage::Logins{{{QUuid::createUuid(), HandedLogin{QStringLiteral("KEY"), QString()}}}}},
        {TunnelMessage::Signature{{QUuid::createUuid(), QByteArray("\\x01\\x02"), std::nullopt}}},
        {TunnelMessage::Signature{{QUuid::createUuid(), std::nullopt, QStringLiteral("No key.")}}},
        {TunnelMessage::Status{}},
    };
    for (const auto &message : messages)
        EXPECT_EQ(TunnelMessage::fromData(message.data()), message) << message.data().toStdString();
    // The inputs fail at different depths: no JSON at all, an array where an object is needed, an
    // unknown mode, a login key that is not an id, and a signature whose id is not a UUID. Each
    // must end as a Status message, not as an exception or a half-filled message.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("[1]"), QByteArray(R"({"work":{"plan":{"mode":"sideways","hops":[]}}})"),
          QByteArray(R"({"logins":{"not-an-id":{}}})"), QByteArray(R"({"signature":{"id":"x"}})")})
        EXPECT_TRUE(std::holds_alternative<TunnelMessage::Status>(TunnelMessage::fromData(bytes).kind)) << bytes.toStdString();

    // 1LL << 40 is 1,099,511,627,776, too large for 32 bits, so a total narrowed to int on its way
    // through JSON would break the comparison. A double still holds it exactly.
    TunnelReport report{.running = true,
                        .openConnections = 3,
                        .totalConnections = 1LL << 40,
                        .lastError = QStringLiteral("x"),
                        .skippedNetworks = {QStringLiteral("10.0.0.0/8")},
                        .served = {QStringLiteral("alpha")},
                        .work = work};
    report.problems.insert(QUuid::createUuid(), QStringLiteral("down"));
    report.signRequests = QList<TunnelSignRequest>{{QUuid::createUuid(), std::nullopt, QByteArray("data")}};
    EXPECT_EQ(TunnelReport::fromJson(report.toJson()), report);
}

// The result keeps two lists, IPv4 addresses first and IPv6 second. A name that can't be resolved
// leaves both empty, the same as an empty host, so a caller gets no separate error.
TEST(HostAddresses, NumericNamesResolveToThemselvesAndBadNamesToNothing)
{
    struct Case {
        QString host;
        HostAddresses::Resolved expected;
    };
    // The .invalid ending is reserved and has no real hosts, so this case doesn't depend on which
    // names exist.
    const QList<Case> cases = {
        {QStringLiteral("127.0.0.1"), {{QStringLiteral("127.0.0.1")}, {}}},
        {QStringLiteral("::1"), {{}, {QStringLiteral("::1")}}},
        {QString(), {}},
        {QStringLiteral("no-such-host.invalid"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostAddresses::resolve(c.host), c.expected) << c.host.toStdString();
}

// Plans are built from three kinds of work: a plan without a stated mode, which here routes
// everything, served entries alone, and nothing at all.
TEST(TunnelNetworkPlan, RoutesDnsAndAddressesFollowTheWork)
{
    const TunnelAddresses mine = tunnelAddresses();
    const TunnelNetworkPlan everything(TunnelWork{plan({hop(QStringLiteral("r"))}), {}}, mine, {}, {},
                                       {QStringLiteral("192.0.2.1")}, {QStringLiteral("2001:db8::1")});
    EXPECT_EQ(everything.ipv4Routes.first(), TunnelNetworkPlan::Route::everything());
    EXPECT_EQ(everything.ipv4Excluded,
              (QList<TunnelNetworkPlan::Route>{{QStringLiteral("192.0.2.1"), QStringLiteral("255.255.255.255")}}));
    EXPECT_EQ(everything.matchDomains, QStringList{QString()});
    EXPECT_TRUE(everything.usesIPv6);
    EXPECT_EQ(everything.ipv6Excluded, QStringList{QStringLiteral("2001:db8::1")});

    // Without a plan, only the tunnel's own network is routed and only names under its suffix go
    // to its DNS server; other traffic keeps its usual way.
    const TunnelNetworkPlan servedOnly(
        TunnelWork{std::nullopt, {served(QUuid::createUuid(), QStringLiteral("a"), {hop(QStringLiteral("a"))})}}, mine, {}, {},
        {}, {});
    EXPECT_EQ(servedOnly.ipv4Routes, (QList<TunnelNetworkPlan::Route>{{mine.ipv4Network, mine.ipv4Mask}}));
    EXPECT_EQ(servedOnly.matchDomains, QStringList{mine.nameSuffix});
    EXPECT_EQ(servedOnly.dnsServers, QStringList{mine.dnsServer});
    EXPECT_FALSE(servedOnly.usesIPv6);
    EXPECT_TRUE(TunnelNetworkPlan(TunnelWork{}, mine, {}, {}, {}, {}).dnsServers.isEmpty());

    struct Overlap {
        const char *a, *b;
        bool overlaps;
    };
    for (const Overlap &o : {Overlap{"10.0.0.0/8", "10.20.1.0/24", true}, Overlap{"10.0.0.0/16", "10.1.0.0/16", false},
                             Overlap{"0.0.0.0/0", "192.0.2.1", true}, Overlap{"192.0.2.1", "192.0.2.2", false}})
        EXPECT_EQ(IPv4Network::parse(QString::fromLatin1(o.a))->overlaps(*IPv4Network::parse(QString::fromLatin1(o.b))),
                  o.overlaps)
            << o.a << " " << o.b;
    for (const char *bad : {"10.0.0.0/33", "10.0.0/8", "fd00::/8", "10.0.0.0/8/1", ""})
        EXPECT_FALSE(IPv4Network::parse(QString::fromLatin1(bad))) << bad;
}

TEST(TunnelNetworkPlan, NetworkModeRoutesOnlyTheServersPrivateNetworksThisComputerIsNotOn)
{
    // Routed networks go through the tunnel, skipped ones belong to a network this computer is
    // already on, and refused ones are not private IPv4 networks or can't be read.
    enum Fate { routed, skipped, refused };
    struct Case {
        const char *network;
        Fate fate;
    };
    const Case cases[] = {
        {"10.20.0.0/16", routed},    {"10.0.0.0/8", routed},    {"172.16.5.0/24", routed},  {"172.31.0.0/16", routed},
        {"192.168.7.0/24", routed},  {"100.64.0.0/10", routed}, {"100.100.1.1/32", routed}, {"192.168.1.0/24", skipped},
        {"192.168.0.0/16", skipped}, {"1.2.3.4/1", refused},    {"0.0.0.0/0", refused},     {"8.8.8.0/24", refused},
        {"10.0.0.0/7", refused},     {"172.0.0.0/8", refused},  {"172.32.0.0/16", refused}, {"100.128.0.0/10", refused},
        {"192.0.0.0/8", refused},    {"fd00::/8", refused},     {"not a net", refused},     {"203.0.113.0/24", skipped},
    };
    QStringList networks;
    for (const Case &c : cases)
        networks.append(QString::fromLatin1(c.network));
    // This computer is on a private network and a public one; either stays its own.
    const QList<IPv4Network> mine{*IPv4Network::parse(QStringLiteral("192.168.1.0/24")),
                                  *IPv4Network::parse(QStringLiteral("203.0.113.0/24"))};
    const TunnelAddresses addresses = tunnelAddresses();
    const TunnelNetworkPlan byNetwork(TunnelWork{plan({hop(QStringLiteral("r"))}, TunnelPlan::Mode::network), {}}, addresses,
                                      networks, mine, {}, {});
    for (const Case &c : cases) {
        const auto network = IPv4Network::parse(QString::fromLatin1(c.network));
        const bool isRouted = network
            && byNetwork.ipv4Routes.contains(TunnelNetworkPlan::Route{ipv4Text(network->address), ipv4Text(network->mask())});
        EXPECT_EQ(isRouted, c.fate == routed) << c.network;
        EXPECT_EQ(byNetwork.skippedNetworks.contains(QString::fromLatin1(c.network)), c.fate == skipped) << c.network;
        EXPECT_EQ(byNetwork.refusedNetworks.contains(QString::fromLatin1(c.network)), c.fate == refused) << c.network;
    }
    // Whatever the server says, only the person's choice of all traffic routes everything.
    EXPECT_FALSE(byNetwork.ipv4Routes.contains(TunnelNetworkPlan::Route::everything()));
    EXPECT_FALSE(byNetwork.usesIPv6);
    // The same word from the server changes nothing when all traffic goes through it anyway.
    const TunnelNetworkPlan everything(TunnelWork{plan({hop(QStringLiteral("r"))}), {}}, addresses, networks, mine, {}, {});
    EXPECT_TRUE(everything.refusedNetworks.isEmpty());
    EXPECT_TRUE(everything.skippedNetworks.isEmpty());
}

} // namespace
} // namespace tunnel_test
