// The "VPN" section of a server's page: which lines show for the tunnel's state, and their texts.

#include "tunnel/TunnelSection.h"
#include "tunnel/TunnelTexts.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

namespace {

using Phase = TunnelController::Phase;
using Mode = TunnelPlan::Mode;

// The counts are fixed so that the texts can be checked word for word, such as "2 open, 7 in all".
// Only the two flags and the skipped networks vary, since they decide which lines show.
TunnelReport report(bool running, bool routed, QStringList skipped = {})
{
    TunnelReport r;
    r.running = running;
    r.routed = routed;
    r.openConnections = 2;
    r.totalConnections = 7;
    r.bytesOut = 1536;
    r.bytesIn = 2048;
    r.skippedNetworks = std::move(skipped);
    return r;
}

// The lines that show, by name: elsewhere, status, traffic, connections, skipped, problem.
QString lines(const TunnelSection::Content &c)
{
    // A line counts as shown when its text isn't empty. The names come out in the order of the
    // table, so the expected strings must keep that order.
    QStringList out;
    const std::pair<const char *, const QString *> all[] = {{"elsewhere", &c.elsewhere}, {"status", &c.status},
                                                            {"traffic", &c.traffic},     {"connections", &c.connections},
                                                            {"skipped", &c.skipped},     {"problem", &c.problem}};
    for (const auto &[name, text] : all)
        if (!text->isEmpty())
            out << QString::fromLatin1(name);
    return out.join(QLatin1Char(' '));
}

TEST(TunnelSectionTest, LinesFollowTheTunnelAndWhereItRuns)
{
    const QString oops = QStringLiteral("The helper stopped");
    // An empty mode means that the VPN's route doesn't go through this page's server. A route can
    // have an exit without a name, as when that server is no longer saved, so the two are separate
    // fields.
    struct Case {
        const char *what;
        std::optional<Mode> mode;
        Phase phase;
        std::optional<TunnelReport> report;
        std::optional<QString> problem;
        bool routeHasExit;
        std::optional<QString> exitName;
        const char *lines;
    };
    // Traffic and connections need a report that is both running and routed: with (true, false) or
    // (false, true) only the status shows. A problem shows on the page of the server in use, or on
    // every page when there is no route, but not beside "elsewhere".
    const Case cases[] = {
        {"off", std::nullopt, Phase::off, std::nullopt, std::nullopt, false, std::nullopt, ""},
        {"off with a problem and no route", std::nullopt, Phase::off, std::nullopt, oops, false, std::nullopt, "problem"},
        {"through another server", std::nullopt, Phase::on, std::nullopt, std::nullopt, true, QStringLiteral("Alpha"),
         "elsewhere"},
        {"its problem shows on that server's page", std::nullopt, Phase::on, std::nullopt, oops, true, QStringLiteral("Alpha"),
         "elsewhere"},
        {"through a server no longer saved", std::nullopt, Phase::on, std::nullopt, std::nullopt, true, std::nullopt, ""},
        {"a stale exit with the tunnel off", std::nullopt, Phase::off, std::nullopt, std::nullopt, true, QStringLiteral("Alpha"),
         ""},
        {"connecting, no report", Mode::everything, Phase::connecting, std::nullopt, std::nullopt, true, std::nullopt, "status"},
        {"connecting, not routed yet", Mode::everything, Phase::connecting, report(true, false), std::nullopt, true, std::nullopt,
         "status"},
        {"on and routed", Mode::network, Phase::on, report(true, true), std::nullopt, true, std::nullopt,
         "status traffic connections"},
        {"routed but not running", Mode::network, Phase::on, report(false, true), std::nullopt, true, std::nullopt, "status"},
        {"skipped networks and a problem", Mode::everything, Phase::on, report(true, true, {QStringLiteral("10.0.0.0/8")}), oops,
         true, std::nullopt, "status traffic connections skipped problem"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto content = TunnelSection::of(
            {QStringLiteral("Beta"), c.mode, c.phase, c.report, c.problem, c.routeHasExit, c.exitName});
        EXPECT_EQ(lines(content), QString::fromLatin1(c.lines));
        // The title and the footer name the page's own server in every case, even while the
        // traffic goes through Alpha.
        EXPECT_EQ(content.pickerTitle, QStringLiteral("Send this computer's traffic through Beta"));
        EXPECT_TRUE(content.footer.contains(QStringLiteral("sites see Beta's address")));
    }
}

TEST(TunnelSectionTest, TheLinesSayWhatTheyShow)
{
    TunnelReport r = report(true, true, {QStringLiteral("home-lan")});
    // The largest count a qint64 holds is set here, and the expected text below is made from the
    // largest quint64. Both must read the same.
    r.bytesOut = std::numeric_limits<qint64>::max();
    // The reconnecting phase changes the status text only; traffic and connections still come from
    // the last report.
    const auto on = TunnelSection::of({QStringLiteral("Beta"), Mode::everything, Phase::reconnecting, r, std::nullopt, true, {}});
    EXPECT_EQ(on.status, QStringLiteral("Reconnecting…"));
    EXPECT_EQ(on.connections, QStringLiteral("2 open, 7 in all"));
    EXPECT_TRUE(on.traffic.startsWith(TunnelTexts::byteCount(std::numeric_limits<quint64>::max()) + QStringLiteral(" sent, ")));
    EXPECT_EQ(on.skipped, QStringLiteral("home-lan stays on this device's own network, which it's on too."));
    EXPECT_TRUE(on.refused.isEmpty());
    // Skipped and refused networks are separate lists with separate lines. The refused text speaks
    // of Network, so this content is built in that mode.
    r.refusedNetworks = {QStringLiteral("1.2.3.4/1")};
    EXPECT_EQ(TunnelSection::of({QStringLiteral("Beta"), Mode::network, Phase::on, r, std::nullopt, true, {}}).refused,
              QStringLiteral("1.2.3.4/1 isn't sent through the VPN: Network carries only private networks."));

    // The page belongs to Beta and the exit is Alpha, so the sentence must take its name from the
    // exit.
    const auto elsewhere = TunnelSection::of(
        {QStringLiteral("Beta"), std::nullopt, Phase::on, std::nullopt, std::nullopt, true, QStringLiteral("Alpha")});
    EXPECT_EQ(elsewhere.elsewhere, QStringLiteral("The VPN goes through Alpha now. Choosing here moves it."));

    // No mode and no exit are set: the served lines have to work for a server that only offers
    // forwards and carries no traffic.
    TunnelSection::Input serving{QStringLiteral("Beta"), std::nullopt, Phase::connecting, std::nullopt, std::nullopt, false, {}};
    // Without any forwards the line stays empty rather than showing a sentence with an empty list.
    EXPECT_TRUE(TunnelSection::of(serving).served.isEmpty());
    serving.servedForwards = {QStringLiteral("Web (port 3000)"), QStringLiteral("API (port 8080)")};
    serving.vpnHostName = QStringLiteral("beta.vantle.internal");
    serving.servedProblem = QStringLiteral("Beta refused the login.");
    // The content is built anew from the changed input, since the one checked above was made
    // before the forwards were added.
    const auto served = TunnelSection::of(serving);
    // The names are listed as the person's language lists them.
    EXPECT_EQ(served.served,
              QStringLiteral("Served inside the VPN at beta.vantle.internal: %1.")
                  .arg(QLocale().createSeparatedList(serving.servedForwards)));
    EXPECT_EQ(served.servedProblem, QStringLiteral("Beta refused the login."));
}

} // namespace
