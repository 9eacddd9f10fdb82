/*
 * Checks how a server gets its palette and icon, and how its system's name is shortened for
 * display. A usable colour or an icon set on the server wins; otherwise the recorded system
 * decides, and where it supplies no palette, an index computed from the server's id picks one.
 * Palettes come from a fixed named list or are grown from one hex colour. The table of whole
 * servers uses withSystem() and sys(), which fix the id and with it the fallback palette.
 */
#include "servers/ServerLook.h"

#include "core/Json.h"

#include "Printers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ServerLook::Glyph;

namespace {

// Servers built here share one id, so the fallback palette can be written into the tables. The
// text must parse, as the optional is dereferenced at once.
Server withSystem(std::optional<ServerSystem> system, std::optional<QString> color = std::nullopt)
{
    Server s;
    s.id = *parseUuid(u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s); // stable index 1: "blue"
    s.system = std::move(system);
    s.color = std::move(color);
    return s;
}

ServerSystem sys(const QString &kind, std::optional<QString> distro = std::nullopt,
                 std::optional<QStringList> like = std::nullopt, std::optional<QString> cloud = std::nullopt)
{
    ServerSystem s;
    s.kind = kind;
    s.distro = std::move(distro);
    s.distroLike = std::move(like);
    s.cloud = std::move(cloud);
    return s;
}

TEST(ServerLook, NamedPalettes)
{
    const auto &list = ServerLook::palettes();
    QStringList ids;
    for (const auto &p : list)
        ids.append(p.id);
    // Order matters here, not just membership: the fallback for servers without a colour indexes
    // the first ten entries, green to lime. Moving one of them or inserting another among them
    // would recolour such servers.
    EXPECT_EQ(ids,
              (QStringList{u"green"_s, u"blue"_s, u"graphite"_s, u"rose"_s, u"violet"_s, u"orange"_s, u"indigo"_s, u"red"_s,
                           u"yellow"_s, u"lime"_s, u"teal"_s, u"sky"_s, u"navy"_s, u"fuchsia"_s, u"brown"_s, u"olive"_s}));
    EXPECT_EQ(&ServerLook::palettes(), &list); // built once

    const QSet<QString> lighterDark{u"graphite"_s, u"violet"_s, u"indigo"_s};
    for (const auto &p : list) {
        // The three stops run from light to dark with the middle one as the base; the OKLCH
        // lightness checks below confirm the direction.
        EXPECT_EQ(p.middle, p.colors[1]) << qPrintable(p.id);
        EXPECT_EQ(p.deep, p.colors[2]) << qPrintable(p.id);
        EXPECT_EQ(p.base, p.middle) << qPrintable(p.id);
        // None of them needs a contrast adjustment.
        EXPECT_EQ(p.lightGlyph, p.middle) << qPrintable(p.id);
        // Graphite, violet and indigo take their light stop as darkGlyph; the others keep the
        // middle stop.
        EXPECT_EQ(p.darkGlyph, lighterDark.contains(p.id) ? p.colors[0] : p.middle) << qPrintable(p.id);
        EXPECT_EQ(p.symbolSRGB.has_value(), p.id == u"yellow"_s) << qPrintable(p.id);
        EXPECT_GT(p.colors[0].oklch().l, p.middle.oklch().l) << qPrintable(p.id);
        EXPECT_LT(p.colors[2].oklch().l, p.middle.oklch().l) << qPrintable(p.id);
    }
    const auto &green = list.at(0);
    EXPECT_EQ(green.name, u"Green"_s);
    EXPECT_EQ(green.colors[0].hex(), u"#2cacac"_s);
    EXPECT_EQ(list.at(10).middle.hex(), u"#12988f"_s);
    EXPECT_LE(list.at(8).symbolSRGB->luminance(), 0.07);
}

TEST(ServerLook, PaletteGrownFromOneColour)
{
    const SRGB teal = SRGB::fromRGB(0x12988F);
    const ServerLook::Palette p(u"#12988f"_s, u"Custom"_s, teal);
    const OKLCH c = teal.oklch();
    const OKLCH light = p.colors[0].oklch(), deep = p.deep.oklch();
    // The light stop adds 0.13 to the lightness and the deep one multiplies it by 0.72, so 0.60
    // would give 0.73 and 0.432. The tolerance is there because the stops are SRGB values
    // converted back to OKLCH.
    EXPECT_NEAR(light.l, c.l + 0.13, 1e-3);
    EXPECT_NEAR(deep.l, 0.72 * c.l, 1e-3);
    // Teal's hue lies above 110: the light stop turns down towards it by 8 degrees, the deep
    // stop 10 degrees away from it.
    EXPECT_GT(c.h, 118);
    // The check above for more than 118 makes sure that a turn of 8 degrees still ends above 110.
    // A hue of 185 would give 177 for the light stop and 195 for the deep one.
    EXPECT_NEAR(light.h, c.h - 8, 0.5);
    EXPECT_NEAR(deep.h, c.h + 10, 0.5);
    EXPECT_EQ(p.colors[1], teal);

    // White is the upper extreme: its lightGlyph has to be darker than the colour itself and it
    // gets a dark symbol colour, while darkGlyph can stay at the middle stop.
    const auto white = ServerLook::palette(u"#FFFFFF"_s);
    ASSERT_TRUE(white.has_value());
    EXPECT_EQ(white->id, u"#ffffff"_s);
    EXPECT_LT(white->deep.luminance(), 0.8);
    EXPECT_LT(white->lightGlyph.luminance(), 1.0);
    EXPECT_EQ(white->darkGlyph, white->middle);
    ASSERT_TRUE(white->symbolSRGB.has_value());
    EXPECT_LE(white->symbolSRGB->luminance(), 0.07);

    // Black is the opposite extreme. Its light stop must still rise above zero, which adding
    // lightness achieves and scaling it would not. lightGlyph stays as it is and no symbol colour
    // is set.
    const auto black = ServerLook::palette(u"#000000"_s);
    ASSERT_TRUE(black.has_value());
    EXPECT_GT(black->colors[0].luminance(), 0.0);
    EXPECT_FALSE(black->symbolSRGB.has_value());
    EXPECT_EQ(black->lightGlyph, black->middle);
}

TEST(ServerLook, PaletteById)
{
    struct Case {
        QString text;
        std::optional<QString> id;
        QString name;
    };
    // Named ids must match in case, so Green finds nothing, whereas a hex colour may use either
    // case and comes back with a lower-case id. Five hex digits or an empty text give no palette.
    const Case cases[] = {
        {u"green"_s, u"green"_s, u"Green"_s},
        {u"olive"_s, u"olive"_s, u"Olive"_s},
        {u"#12988F"_s, u"#12988f"_s, u"Custom"_s},
        {u"#12988f"_s, u"#12988f"_s, u"Custom"_s},
        {u"Green"_s, std::nullopt, {}},
        {u"#12988"_s, std::nullopt, {}},
        {u""_s, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const auto p = ServerLook::palette(c.text);
        EXPECT_EQ(p.has_value(), c.id.has_value()) << qPrintable(c.text);
        if (p && c.id) {
            EXPECT_EQ(p->id, *c.id);
            EXPECT_EQ(p->name, c.name);
        }
    }
}

TEST(ServerLook, StableIndex)
{
    struct Case {
        const char *id;
        int index;
    };
    // These indexes are pinned: a changed calculation would give existing servers without a colour
    // of their own a different palette.
    for (const Case &c : {Case{"00000000-0000-0000-0000-000000000000", 5}, Case{"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 1},
                          Case{"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", 7}, Case{"12345678-9ABC-DEF0-1234-56789ABCDEF0", 3}}) {
        Server s;
        s.id = *parseUuid(QString::fromLatin1(c.id));
        EXPECT_EQ(ServerLook::stableIndex(s), c.index) << c.id;
    }
    QSet<int> seen;
    for (int i = 0; i < 500; ++i) {
        Server s;
        const int index = ServerLook::stableIndex(s);
        // ASSERT ends the test on a bad index before it can reach at() below.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 10);
        seen.insert(index);
        EXPECT_EQ(ServerLook::palette(s), ServerLook::palettes().at(index));
    }
    // Each new Server has its own random id. With an even spread, the chance that 500 of them miss
    // one of ten indexes is below 1 in 10^21, so this does not fail by bad luck.
    EXPECT_EQ(seen.size(), 10);
}

TEST(ServerLook, PaletteAndGlyphOfAServer)
{
    struct Case {
        const char *what;
        std::optional<ServerSystem> system;
        std::optional<QString> color;
        // A usable chosen colour wins, then the system, then the index from the id. Debian with
        // the unknown colour Green is red, and a mac with distro ubuntu is orange. A raspberryPi
        // is rose by its kind alone.
        QString palette;
        // The kind leads here, so icon and palette can disagree: a bsd with distro debian is red
        // but shows the freebsd logo. A virtual machine takes a known cloud's logo, then the
        // distribution's, then the cloud symbol if some cloud is named, and last the stack symbol.
        Glyph glyph;
    };
    const QString stable = u"blue"_s; // index 1 of the fixed id
    const Case cases[] = {
        {"no system", std::nullopt, std::nullopt, stable, Glyph::symbol(u"server.rack"_s)},
        {"chosen palette", std::nullopt, u"green"_s, u"green"_s, Glyph::symbol(u"server.rack"_s)},
        {"custom colour", std::nullopt, u"#12988F"_s, u"#12988f"_s, Glyph::symbol(u"server.rack"_s)},
        {"unknown colour falls back", sys(u"linux"_s, u"debian"_s), u"Green"_s, u"red"_s, Glyph::logo(u"debian"_s)},
        {"raspberry pi", sys(u"raspberryPi"_s), std::nullopt, u"rose"_s, Glyph::logo(u"raspberrypi"_s)},
        {"raspbian", sys(u"linux"_s, u"raspbian"_s), std::nullopt, u"rose"_s, Glyph::logo(u"raspberrypi"_s)},
        {"pop", sys(u"linux"_s, u"pop"_s, QStringList{u"ubuntu"_s, u"debian"_s}), std::nullopt, u"orange"_s,
         Glyph::logo(u"ubuntu"_s)},
        {"rhel family", sys(u"linux"_s, std::nullopt, QStringList{u"rhel"_s, u"fedora"_s}), std::nullopt, u"red"_s,
         Glyph::logo(u"redhat"_s)},
        {"alpine", sys(u"linux"_s, u"alpine"_s), std::nullopt, u"indigo"_s, Glyph::logo(u"alpinelinux"_s)},
        {"tumbleweed", sys(u"linux"_s, u"opensuse-tumbleweed"_s), std::nullopt, u"lime"_s, Glyph::logo(u"opensuse"_s)},
        {"plain linux", sys(u"linux"_s), std::nullopt, stable, Glyph::logo(u"linux"_s)},
        {"linux with unknown distro", sys(u"linux"_s, u"gentoo"_s), std::nullopt, stable, Glyph::logo(u"linux"_s)},
        {"case matters", sys(u"linux"_s, u"Ubuntu"_s), std::nullopt, stable, Glyph::logo(u"linux"_s)},
        {"windows", sys(u"windows"_s), std::nullopt, stable, Glyph::symbol(u"server.rack"_s)},
        {"mac", sys(u"mac"_s, u"ubuntu"_s), std::nullopt, u"orange"_s, Glyph::symbol(u"apple.logo"_s)},
        {"vm at a known cloud", sys(u"virtualMachine"_s, u"ubuntu"_s, std::nullopt, u"Hetzner"_s), std::nullopt, u"orange"_s,
         Glyph::logo(u"hetzner"_s)},
        {"vm at another cloud", sys(u"virtualMachine"_s, u"ubuntu"_s, std::nullopt, u"aws"_s), std::nullopt, u"orange"_s,
         Glyph::logo(u"ubuntu"_s)},
        {"vm at another cloud, no distro", sys(u"virtualMachine"_s, std::nullopt, std::nullopt, u"aws"_s), std::nullopt, stable,
         Glyph::symbol(u"cloud"_s)},
        {"vm", sys(u"virtualMachine"_s), std::nullopt, stable, Glyph::symbol(u"square.stack.3d.up"_s)},
        {"bsd", sys(u"bsd"_s, u"debian"_s), std::nullopt, u"red"_s, Glyph::logo(u"freebsd"_s)},
        {"nas", sys(u"nas"_s), std::nullopt, stable, Glyph::symbol(u"externaldrive.connected.to.line.below"_s)},
        {"nas with a logo", sys(u"nas"_s, u"truenas"_s), std::nullopt, stable, Glyph::logo(u"truenas"_s)},
        {"router", sys(u"router"_s), std::nullopt, stable, Glyph::symbol(u"wifi.router"_s)},
        {"router os", sys(u"router"_s, u"routeros"_s), std::nullopt, stable, Glyph::logo(u"mikrotik"_s)},
        {"container", sys(u"container"_s), std::nullopt, stable, Glyph::symbol(u"shippingbox"_s)},
        {"other", sys(u"other"_s), std::nullopt, stable, Glyph::symbol(u"server.rack"_s)},
        {"unknown kind", sys(u"toaster"_s), std::nullopt, stable, Glyph::symbol(u"server.rack"_s)},
    };
    for (const Case &c : cases) {
        const Server s = withSystem(c.system, c.color);
        EXPECT_EQ(ServerLook::palette(s).id, c.palette) << c.what;
        EXPECT_EQ(ServerLook::glyph(s), c.glyph) << c.what;
    }
}

TEST(ServerLook, ChosenIcon)
{
    Server s = withSystem(sys(u"mac"_s));
    // A chosen icon overrides the system: this server would otherwise show apple.logo.
    s.icon = u"logo:debian"_s;
    EXPECT_EQ(ServerLook::glyph(s), Glyph::logo(u"debian"_s));
    // The prefix alone decides: an empty name still gives a logo, with no return to the system's
    // glyph. The prefix is matched by case, so Logo:x below becomes a symbol with that whole name.
    s.icon = u"logo:"_s;
    EXPECT_EQ(ServerLook::glyph(s), Glyph::logo(QString()));
    s.icon = u"bolt"_s;
    EXPECT_EQ(ServerLook::glyph(s), Glyph::symbol(u"bolt"_s));
    s.icon = u"Logo:x"_s;
    EXPECT_EQ(ServerLook::glyph(s), Glyph::symbol(u"Logo:x"_s));
    EXPECT_NE(qHash(Glyph::logo(u"x"_s)), qHash(Glyph::symbol(u"x"_s)));
}

TEST(ServerLook, CloudLogos)
{
    EXPECT_EQ(ServerLook::cloudLogo(u"DigitalOcean"_s), u"digitalocean"_s);
    EXPECT_EQ(ServerLook::cloudLogo(u"Hetzner"_s), u"hetzner"_s);
    EXPECT_EQ(ServerLook::cloudLogo(u"Vultr"_s), u"vultr"_s);
    EXPECT_EQ(ServerLook::cloudLogo(u"Google Cloud"_s), u"googlecloud"_s);
    EXPECT_FALSE(ServerLook::cloudLogo(u"hetzner"_s).has_value());
}

TEST(ServerLook, CustomPalettesOfServers)
{
    QList<Server> servers;
    const auto add = [&](std::optional<QString> color) {
        Server s;
        s.color = std::move(color);
        servers.append(s);
    };
    add(u"#12988F"_s);
    add(u"#12988f"_s);
    add(u"green"_s);
    add(std::nullopt);
    add(u"nonsense"_s);
    // Nine more colours make ten distinct custom ones, but the result stops at eight in server
    // order: #12988f, then #101010 to #101016. The same colour in another case, a named palette,
    // an unset colour and an unreadable one add nothing.
    for (quint32 rgb = 0x101010; rgb < 0x101010 + 9; ++rgb)
        add(SRGB::fromRGB(rgb).hex().toUpper());
    const auto list = ServerLook::palettes(servers);
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.at(0).id, u"#12988f"_s);
    EXPECT_EQ(list.at(0).name, u"Custom"_s);
    EXPECT_EQ(list.at(1).id, u"#101010"_s);
    EXPECT_EQ(list.at(7).id, u"#101016"_s);
    EXPECT_TRUE(ServerLook::palettes(QList<Server>{}).isEmpty());
}

TEST(ServerLook, ShortSystemNames)
{
    struct Case {
        QString full, shortForm;
    };
    // Linux, GNU/Linux, LTS, bracketed text and a v before the version are dropped: Rocky Linux
    // 9.3 (Blue Onyx) becomes Rocky 9.3. A name without a version stays whole, as Arch Linux does.
    const Case cases[] = {
        {u"Ubuntu 24.04.1 LTS"_s, u"Ubuntu 24.04"_s},
        {u"Debian GNU/Linux 12 (bookworm)"_s, u"Debian 12"_s},
        {u"Alpine Linux v3.19"_s, u"Alpine 3.19"_s},
        {u"Fedora Linux 40 (Workstation Edition)"_s, u"Fedora 40"_s},
        {u"Arch Linux"_s, u"Arch Linux"_s},
        {u""_s, u""_s},
        {u"Ubuntu 22.04 LTS"_s, u"Ubuntu 22.04"_s},
        {u"Ubuntu v24.04.1"_s, u"Ubuntu 24.04"_s},
        {u"Rocky Linux 9.3 (Blue Onyx)"_s, u"Rocky 9.3"_s},
        {u"Pop!_OS 22.04.3 LTS"_s, u"Pop!_OS 22.04.3"_s}, // only Ubuntu is cut to two parts
        {u"LTS"_s, u"LTS"_s},                             // nothing left: the name as given
        {u"  Linux  Mint  21.3 "_s, u"Mint 21.3"_s},
        {u"Debian\u00A0GNU/Linux 12"_s, u"Debian\u00A0GNU/Linux 12"_s}, // only " " separates words
        {u"Solaris \u0661\u0662"_s, u"Solaris \u0661\u0662"_s},
        {u"Linux \u0661\u0662"_s, u"\u0661\u0662"_s}, // any numeric character starts a version
        {u"vmware v"_s, u"vmware v"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServerLook::shortSystemName(c.full), c.shortForm) << qPrintable(c.full);
}

TEST(ServerLook, SystemSummary)
{
    EXPECT_FALSE(ServerLook::systemSummary(std::nullopt).has_value());
    ServerSystem s = sys(u"linux"_s);
    EXPECT_FALSE(ServerLook::systemSummary(s).has_value());
    s.name = u"Ubuntu 24.04.1 LTS"_s;
    s.cloud = u"Hetzner"_s;
    EXPECT_EQ(ServerLook::systemSummary(s), u"Ubuntu 24.04 \u00B7 Hetzner"_s);
    // A shortName is shown as given, without the shortening that name gets.
    s.shortName = u"Ubuntu 24.04.1 LTS"_s;
    EXPECT_EQ(ServerLook::systemSummary(s), u"Ubuntu 24.04.1 LTS \u00B7 Hetzner"_s);
    // Empty texts count as absent: the summary falls back to the shortened name, and no separator
    // is left behind for the cloud.
    s.shortName = u""_s;
    s.cloud = u""_s;
    EXPECT_EQ(ServerLook::systemSummary(s), u"Ubuntu 24.04"_s);
    s.name.reset();
    s.cloud = u"aws"_s;
    EXPECT_EQ(ServerLook::systemSummary(s), u"aws"_s);
}

} // namespace
