/*
 * Offers the icon choices as fixed lists and converts each to the text a server record stores.
 * That text is also the sole basis for selection: a choice is marked by comparing its stored form
 * with the record, not by its title or position. Automatic has no glyph and so no stored text.
 */
#include "app/sidebar/ServerIconChoice.h"

#include <QCoreApplication>

namespace ServerIconChoice {

std::optional<QString> Choice::storedForm() const
{
    if (!glyph)
        return std::nullopt;
    // The prefix keeps the two kinds apart in one string: the Docker logo stores "logo:docker",
    // while the symbol "cloud" stores plain "cloud".
    if (glyph->kind == ServerLook::Glyph::Kind::logo)
        return QStringLiteral("logo:") + glyph->name;
    return glyph->name;
}

Choice automatic()
{
    // Built on each call, unlike the lists below, so its title follows the current translation.
    return {std::nullopt, QCoreApplication::translate("ServerIconChoice", "Automatic")};
}

const QList<Choice> &symbols()
{
    // Filled on the first call and then shared; callers get a reference to the same list each
    // time, so its order and contents stay fixed while the program runs.
    static const QList<Choice> list = [] {
        QList<Choice> out;
        for (const char *name :
             {"server.rack", "desktopcomputer", "laptopcomputer", "macmini", "macstudio", "cpu", "externaldrive", "wifi.router",
              "network", "cloud", "shippingbox", "house", "building.2", "globe", "lock.shield", "tv", "gamecontroller"}) {
            // One string serves as both glyph name and title, which leaves symbol titles
            // untranslated.
            const QString symbol = QString::fromLatin1(name);
            out.append({ServerLook::Glyph::symbol(symbol), symbol});
        }
        return out;
    }();
    return list;
}

const QList<Choice> &logos()
{
    static const QList<Choice> list = [] {
        // Added by hand because the loop below wraps every name as a logo. As a symbol it stores
        // "apple.logo" with no prefix.
        QList<Choice> out{{ServerLook::Glyph::symbol(QStringLiteral("apple.logo")), QStringLiteral("Apple")}};
        // Left is the name that goes into the stored text, right the title shown. Changing a
        // left-hand name would leave servers that stored the old one with no matching choice; a
        // title can change without touching any record.
        const std::pair<const char *, const char *> marks[] = {{"linux", "Linux"},
                                                               {"ubuntu", "Ubuntu"},
                                                               {"debian", "Debian"},
                                                               {"redhat", "Red Hat"},
                                                               {"fedora", "Fedora"},
                                                               {"centos", "CentOS"},
                                                               {"rockylinux", "Rocky Linux"},
                                                               {"almalinux", "AlmaLinux"},
                                                               {"archlinux", "Arch Linux"},
                                                               {"alpinelinux", "Alpine Linux"},
                                                               {"opensuse", "openSUSE"},
                                                               {"nixos", "NixOS"},
                                                               {"freebsd", "FreeBSD"},
                                                               {"raspberrypi", "Raspberry Pi"},
                                                               {"synology", "Synology"},
                                                               {"qnap", "QNAP"},
                                                               {"truenas", "TrueNAS"},
                                                               {"unraid", "Unraid"},
                                                               {"proxmox", "Proxmox"},
                                                               {"openwrt", "OpenWrt"},
                                                               {"pfsense", "pfSense"},
                                                               {"opnsense", "OPNsense"},
                                                               {"mikrotik", "MikroTik"},
                                                               {"ubiquiti", "Ubiquiti"},
                                                               {"docker", "Docker"},
                                                               {"kubernetes", "Kubernetes"},
                                                               {"digitalocean", "DigitalOcean"},
                                                               {"hetzner", "Hetzner"},
                                                               {"vultr", "Vultr"},
                                                               {"googlecloud", "Google Cloud"}};
        for (const auto &[name, title] : marks)
            out.append({ServerLook::Glyph::logo(QString::fromLatin1(name)), QString::fromLatin1(title)});
        return out;
    }();
    return list;
}

bool isSelected(const Choice &choice, const Server &server)
{
    // Compares two optionals: both empty selects Automatic, one empty never matches, and two texts
    // must agree in every letter. A record holding a text outside the lists therefore marks none
    // of the choices.
    return choice.storedForm() == server.icon;
}

QString automaticCaption(const Server &server)
{
    return QCoreApplication::translate("ServerIconChoice", "Automatic: what %1 is").arg(server.name);
}

} // namespace ServerIconChoice
