/*
 * Puts an approval state into words: a translated title for the card, an untranslated name for the
 * log, and the numbered steps for installing the helper. The functions keep no state of their own;
 * what they return depends on the state or arguments given and, for the titles and steps, on the
 * translation in use.
 */
#include "tunnel/MacVPNApproval.h"

#include <QCoreApplication>

namespace MacVPNApproval {

// A failed state has no fixed title: its case leaves the switch, and the text it carries is
// returned untranslated.
QString State::title() const
{
    switch (kind) {
    case Kind::starting:
        return QCoreApplication::translate("MacVPNApproval", "Getting the VPN ready…");
    case Kind::needsApproval:
        return QCoreApplication::translate("MacVPNApproval", "Install Vantle's tunnel helper");
    case Kind::ready:
        return QCoreApplication::translate("MacVPNApproval", "The VPN is allowed");
    case Kind::notInApplications:
        return QCoreApplication::translate("MacVPNApproval", "Vantle's tunnel helper is missing");
    case Kind::denied:
        return QCoreApplication::translate("MacVPNApproval", "The VPN wasn't allowed");
    case Kind::restartNeeded:
        return QCoreApplication::translate("MacVPNApproval", "Restart your computer to finish setting up the VPN");
    case Kind::configurationDenied:
        return QCoreApplication::translate("MacVPNApproval", "Vantle couldn't keep its VPN configuration");
    case Kind::failed:
        break;
    }
    return text;
}

QString State::name() const
{
    // Indexed by the enum's value, so the order here must stay that of Kind: denied is 4 and
    // names[4] is "denied". A kind added to one list alone would shift names or read past the end.
    static const char *names[] = {"starting",      "needsApproval",       "ready", "notInApplications", "denied",
                                  "restartNeeded", "configurationDenied", "failed"};
    const QString base = QString::fromLatin1(names[int(kind)]);
    return kind == Kind::failed ? base + QStringLiteral(": ") + text : base;
}

QList<Step> steps(const QString &command, const QString &folder)
{
    // %1 is filled in after translation, so a translation may place the folder or command where
    // its grammar wants it.
    return {
        {1,
         QCoreApplication::translate("MacVPNApproval",
                                     "Vantle asks for your password to install its tunnel helper. Choose Install Helper "
                                     "below if no prompt came up.")},
        {2,
         QCoreApplication::translate("MacVPNApproval",
                                     "The helper in %1 gets one right: to set up the tunnel's network device "
                                     "(CAP_NET_ADMIN). It runs as you and obeys only your Vantle.")
             .arg(folder)},
        {3,
         QCoreApplication::translate("MacVPNApproval", "Without a password prompt, install it in a terminal: %1").arg(command)},
        {4, QCoreApplication::translate("MacVPNApproval", "Vantle carries on by itself as soon as the helper is installed.")},
    };
}

} // namespace MacVPNApproval
