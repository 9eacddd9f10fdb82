/*
 * Builds the texts of a server's VPN section from its Input, the translations and the default
 * locale, and keeps no state. The title and footer are filled in every case. The mode then decides
 * between a pointer to the exit server and this server's own status lines, so the two never show
 * together. The wording of phase, figures and networks comes from TunnelTexts.
 */
#include "tunnel/TunnelSection.h"

#include "tunnel/TunnelTexts.h"

#include <QCoreApplication>
#include <QLocale>

namespace TunnelSection {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("TunnelSection", text);
}
} // namespace

Content of(const Input &in)
{
    Content c;
    c.pickerTitle = tr("Send this computer's traffic through %1").arg(in.serverName);
    c.footer = tr("All sends this computer's traffic through %1 over SSH, as a VPN does: sites see %1's address. Network "
                  "sends just %1's own networks, such as 192.168.1.0/24, and leaves the rest of this computer's traffic "
                  "as it is. TCP only.")
                   .arg(in.serverName);
    if (!in.mode) {
        if (in.phase != TunnelController::Phase::off && in.exitServerName)
            c.elsewhere = tr("The VPN goes through %1 now. Choosing here moves it.").arg(*in.exitServerName);
    } else {
        c.status = TunnelTexts::phaseText(in.phase);
        // A report that isn't both running and routed leaves the figures empty, while the phase
        // text above still shows.
        if (in.report && in.report->running && in.report->routed) {
            c.traffic = TunnelTexts::trafficText(*in.report);
            c.connections = TunnelTexts::connectionsText(*in.report);
        }
        if (in.report && !in.report->skippedNetworks.isEmpty())
            c.skipped = TunnelTexts::skippedText(in.report->skippedNetworks);
        if (in.report && !in.report->refusedNetworks.isEmpty())
            c.refused = TunnelTexts::refusedText(in.report->refusedNetworks);
    }
    // A problem of a VPN that runs through another server shows on that server's page.
    if (in.problem && (in.mode || !in.routeHasExit))
        c.problem = *in.problem;
    // The forwards show whatever the mode is. Their problem shows only beside them: with an empty
    // list, a servedProblem is dropped.
    if (!in.servedForwards.isEmpty()) {
        c.served = tr("Served inside the VPN at %1: %2.").arg(in.vpnHostName, QLocale().createSeparatedList(in.servedForwards));
        if (in.servedProblem)
            c.servedProblem = *in.servedProblem;
    }
    return c;
}

} // namespace TunnelSection
