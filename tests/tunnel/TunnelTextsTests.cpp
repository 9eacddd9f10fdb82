// What the VPN views say: a server row's status line in each phase, byte counts past the signed
// range, the networks left on the local network, and the privacy sheet's two wordings.

#include "tunnel/TunnelTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace tunnel_test {
namespace {

using Phase = TunnelController::Phase;
using TunnelTexts::Status;

// A problem wins over the phase, and the report changes the line only in Phase::on. An expected
// nullopt means the row has no status line at all, and the bool in Status is true in the cases
// that show an error.
TEST(TunnelTexts, ARowSaysWhereItsVpnStands)
{
    TunnelReport routed;
    routed.routed = true;
    routed.openConnections = 1;
    // 1000 out and 536 in make the 1536 of the Connected line, so a line that counted one
    // direction would fail.
    routed.bytesOut = 1000;
    routed.bytesIn = 536;
    TunnelReport idle = routed;
    idle.openConnections = 0;
    // Left at its defaults, this report has neither a route nor an error, so the row still reads
    // Connecting… although the phase is on.
    TunnelReport notYet;
    TunnelReport failing;
    failing.lastError = QStringLiteral("Alpha refused the login.");
    // Taken from byteCount itself, so the cases check where the count stands in the line and not
    // how a number is formatted.
    const QString kb = TunnelTexts::byteCount(1536);
    const struct {
        const char *what;
        std::optional<QString> problem;
        Phase phase;
        std::optional<TunnelReport> report;
        std::optional<Status> status;
    } cases[] = {
        {"off", std::nullopt, Phase::off, std::nullopt, std::nullopt},
        {"a problem beats everything", QStringLiteral("No."), Phase::on, routed, Status{QStringLiteral("No."), true}},
        {"connecting", std::nullopt, Phase::connecting, std::nullopt, Status{QStringLiteral("Connecting…"), false}},
        {"reconnecting", std::nullopt, Phase::reconnecting, routed, Status{QStringLiteral("Reconnecting…"), false}},
        {"turning off", std::nullopt, Phase::disconnecting, std::nullopt, Status{QStringLiteral("Turning off…"), false}},
        {"on, routed", std::nullopt, Phase::on, routed,
         Status{QStringLiteral("Connected · ") + kb + QStringLiteral(" · 1 connection"), false}},
        {"on, no connections", std::nullopt, Phase::on, idle,
         Status{QStringLiteral("Connected · ") + kb + QStringLiteral(" · 0 connections"), false}},
        {"on, no report", std::nullopt, Phase::on, std::nullopt, Status{QStringLiteral("Connecting…"), false}},
        {"on, not routed", std::nullopt, Phase::on, notYet, Status{QStringLiteral("Connecting…"), false}},
        {"on, the helper's error", std::nullopt, Phase::on, failing, Status{QStringLiteral("Alpha refused the login."), true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TunnelTexts::rowStatus(c.problem, c.phase, c.report), c.status) << c.what;
}

TEST(TunnelTexts, CountsAndNetworks)
{
    // 2^64 - 1 must read the same as 2^63 - 1: a count too large for qint64 is held at the signed
    // maximum, where a bare cast would turn it into -1.
    EXPECT_EQ(TunnelTexts::byteCount(std::numeric_limits<quint64>::max()),
              TunnelTexts::byteCount(quint64(std::numeric_limits<qint64>::max())));
    EXPECT_EQ(TunnelTexts::skippedText({QStringLiteral("192.168.1.0/24")}),
              QStringLiteral("192.168.1.0/24 stays on this device's own network, which it's on too."));
    EXPECT_EQ(TunnelTexts::badgeTooltip(TunnelPlan::Mode::network, QStringLiteral("Alpha")),
              QStringLiteral("VPN on, Network: this computer's traffic to Alpha's own networks goes through it"));
}

TEST(TunnelTexts, ThePrivacySheetSpeaksOfTheRouteOrOfTheForwards)
{
    const QStringList route = TunnelTexts::privacyParagraphs(QStringLiteral("Alpha"), {});
    // Asserted, since route[0] is read next and needs a paragraph to be there.
    ASSERT_EQ(route.size(), 3);
    EXPECT_TRUE(route[0].startsWith(QStringLiteral("The tunnel sends this computer's traffic to Alpha over SSH")));
    EXPECT_EQ(TunnelTexts::privacyTitle(false), QStringLiteral("Your Traffic, Your Server"));
    // An address as the second argument picks the wording about forwards; without one, as above,
    // the route is described.
    const QStringList ports = TunnelTexts::privacyParagraphs(QStringLiteral("Alpha"), QStringLiteral("alpha.vantle.internal"));
    EXPECT_EQ(ports[0].count(QStringLiteral("alpha.vantle.internal")), 2);
    // QString::count is case-sensitive by default, so these two hits are the name alone and leave
    // out the alpha in the address.
    EXPECT_EQ(ports[0].count(QStringLiteral("Alpha")), 2);
    EXPECT_FALSE(ports[0].contains(QStringLiteral("iOS")));
    EXPECT_EQ(TunnelTexts::privacyTitle(true), QStringLiteral("Your Server's Ports, Here"));
    EXPECT_TRUE(ports[2].startsWith(QStringLiteral("Alpha itself")));
}

} // namespace
} // namespace tunnel_test
