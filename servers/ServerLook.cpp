#include "servers/ServerLook.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace ServerLook {

namespace {

// A glyph on a light palette's gradient is drawn dark; on the others, white.
std::optional<SRGB> symbolColour(const SRGB &color)
{
    if (color.luminance() > 0.45)
        return color.darkened(0.07);
    return std::nullopt;
}

std::optional<QString> lookUp(const QHash<QString, QString> &table, const QString &key)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// The distribution identifiers a system answers to, most specific first.
QStringList candidates(const ServerSystem &system)
{
    QStringList out;
    if (system.distro)
        out.append(*system.distro);
    if (system.distroLike)
        out.append(*system.distroLike);
    return out;
}

std::optional<QString> distroPaletteId(const QString &distro)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("ubuntu"), QStringLiteral("orange")},
        {QStringLiteral("pop"), QStringLiteral("orange")},
        {QStringLiteral("raspbian"), QStringLiteral("rose")},
        {QStringLiteral("debian"), QStringLiteral("red")},
        {QStringLiteral("fedora"), QStringLiteral("blue")},
        {QStringLiteral("arch"), QStringLiteral("blue")},
        {QStringLiteral("rhel"), QStringLiteral("red")},
        {QStringLiteral("centos"), QStringLiteral("red")},
        {QStringLiteral("rocky"), QStringLiteral("red")},
        {QStringLiteral("almalinux"), QStringLiteral("red")},
        {QStringLiteral("alpine"), QStringLiteral("indigo")},
        {QStringLiteral("opensuse"), QStringLiteral("lime")},
        {QStringLiteral("opensuse-leap"), QStringLiteral("lime")},
        {QStringLiteral("opensuse-tumbleweed"), QStringLiteral("lime")},
        {QStringLiteral("manjaro"), QStringLiteral("lime")},
    };
    return lookUp(table, distro);
}

std::optional<QString> distroLogoName(const QString &distro)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("ubuntu"), QStringLiteral("ubuntu")},
        {QStringLiteral("debian"), QStringLiteral("debian")},
        {QStringLiteral("rhel"), QStringLiteral("redhat")},
        {QStringLiteral("fedora"), QStringLiteral("fedora")},
        {QStringLiteral("centos"), QStringLiteral("centos")},
        {QStringLiteral("rocky"), QStringLiteral("rockylinux")},
        {QStringLiteral("almalinux"), QStringLiteral("almalinux")},
        {QStringLiteral("arch"), QStringLiteral("archlinux")},
        {QStringLiteral("alpine"), QStringLiteral("alpinelinux")},
        {QStringLiteral("opensuse"), QStringLiteral("opensuse")},
        {QStringLiteral("opensuse-leap"), QStringLiteral("opensuse")},
        {QStringLiteral("opensuse-tumbleweed"), QStringLiteral("opensuse")},
        {QStringLiteral("nixos"), QStringLiteral("nixos")},
        {QStringLiteral("freebsd"), QStringLiteral("freebsd")},
        {QStringLiteral("synology"), QStringLiteral("synology")},
        {QStringLiteral("qnap"), QStringLiteral("qnap")},
        {QStringLiteral("truenas"), QStringLiteral("truenas")},
        {QStringLiteral("unraid"), QStringLiteral("unraid")},
        {QStringLiteral("openwrt"), QStringLiteral("openwrt")},
        {QStringLiteral("pfsense"), QStringLiteral("pfsense")},
        {QStringLiteral("opnsense"), QStringLiteral("opnsense")},
        {QStringLiteral("routeros"), QStringLiteral("mikrotik")},
        {QStringLiteral("ubiquiti"), QStringLiteral("ubiquiti")},
        {QStringLiteral("proxmox"), QStringLiteral("proxmox")},
    };
    return lookUp(table, distro);
}

// A word such as "24.04", "v3.19" or "12": after one leading "v", it starts with a number.
bool isVersion(const QString &word)
{
    const QStringView rest = word.startsWith(QLatin1Char('v')) ? QStringView(word).mid(1) : QStringView(word);
    if (rest.isEmpty())
        return false;
    const char32_t first = rest.size() > 1 && rest.at(0).isHighSurrogate() && rest.at(1).isLowSurrogate()
        ? QChar::surrogateToUcs4(rest.at(0), rest.at(1))
        : rest.at(0).unicode();
    return QChar::isNumber(first);
}

} // namespace

Palette::Palette(QString id_, QString name_, const std::array<quint32, 3> &hexStops, bool lighterDarkGlyph)
    : id(std::move(id_)), name(std::move(name_))
{
    for (int i = 0; i < 3; ++i)
        colors[i] = SRGB::fromRGB(hexStops[i]);
    middle = colors[1];
    deep = colors[2];
    lightGlyph = middle.keepingContrast(true);
    darkGlyph = (lighterDarkGlyph ? colors[0] : middle).keepingContrast(false);
    symbolSRGB = symbolColour(middle);
    base = middle;
}

Palette::Palette(QString id_, QString name_, const SRGB &color) : id(std::move(id_)), name(std::move(name_))
{
    const OKLCH p = color.oklch();
    // Signed distance from the hue to 110 degrees, in -180 to just under 180.
    const double d = std::fmod(110 - p.h + 540, 360) - 180;
    const double s = d < 0 ? -1 : 1;
    const double lightL = p.l > 0.97 ? p.l : std::min(p.l + 0.13, 0.97);
    const SRGB light = SRGB::fitted(lightL, 0.9 * p.c, p.h + s * std::min(std::abs(d), 8.0));
    const SRGB deepStop = SRGB::fitted(0.72 * p.l, 0.9 * p.c, p.h - 10 * s);
    colors = {light, color, deepStop};
    middle = color;
    deep = deepStop;
    lightGlyph = color.keepingContrast(true);
    darkGlyph = color.keepingContrast(false);
    symbolSRGB = symbolColour(color);
    base = color;
}

size_t qHash(const Palette &p, size_t seed) noexcept
{
    seed = qHashMulti(seed, p.id, p.name, p.colors[0], p.colors[1], p.colors[2], p.middle, p.deep, p.lightGlyph, p.darkGlyph,
                      p.symbolSRGB.has_value());
    if (p.symbolSRGB)
        seed = qHash(*p.symbolSRGB, seed);
    return qHash(p.base, seed);
}

size_t qHash(const Glyph &glyph, size_t seed) noexcept
{
    return qHashMulti(seed, glyph.kind == Glyph::Kind::logo, glyph.name);
}

const QList<Palette> &palettes()
{
    static const QList<Palette> list = [] {
        const auto gradient = [](const char *id, const char *name, quint32 a, quint32 b, quint32 c, bool lighter) {
            return Palette(QString::fromLatin1(id), QString::fromLatin1(name), {a, b, c}, lighter);
        };
        const auto grown = [](const char *id, const char *name, quint32 rgb) {
            return Palette(QString::fromLatin1(id), QString::fromLatin1(name), SRGB::fromRGB(rgb));
        };
        return QList<Palette>{
            gradient("green", "Green", 0x2CACAC, 0x35A767, 0x3B6A32, false),
            gradient("blue", "Blue", 0x4CC0F2, 0x2F7BDB, 0x24408F, false),
            gradient("graphite", "Graphite", 0xA9B3BD, 0x66717C, 0x30363D, true),
            gradient("rose", "Rose", 0xFF93B4, 0xE2487C, 0x8C1F4A, false),
            gradient("violet", "Violet", 0xAD93FB, 0x6D52DC, 0x392A85, true),
            gradient("orange", "Orange", 0xFFC65C, 0xF27A33, 0xA13D1C, false),
            gradient("indigo", "Indigo", 0x8FA8FF, 0x4F63E0, 0x2A2F8C, true),
            gradient("red", "Red", 0xFF9A85, 0xE5483D, 0x8E1F1C, false),
            gradient("yellow", "Yellow", 0xFFE07A, 0xF2B425, 0x9C6A0E, false),
            gradient("lime", "Lime", 0xC6EA6F, 0x79C043, 0x3C7425, false),
            grown("teal", "Teal", 0x12988F),
            grown("sky", "Sky", 0x1AA0D6),
            grown("navy", "Navy", 0x2B4C8C),
            grown("fuchsia", "Fuchsia", 0xB53AC2),
            grown("brown", "Brown", 0x94643A),
            grown("olive", "Olive", 0x7F8221),
        };
    }();
    return list;
}

std::optional<Palette> palette(const QString &id)
{
    for (const Palette &named : palettes())
        if (named.id == id)
            return named;
    const QString lower = id.toLower();
    if (const auto color = SRGB::fromHex(lower))
        return Palette(lower, QStringLiteral("Custom"), *color);
    return std::nullopt;
}

Palette palette(const Server &server)
{
    if (server.color)
        if (auto chosen = palette(*server.color))
            return *chosen;
    if (auto distro = distroPalette(server.system))
        return *distro;
    return palettes().at(stableIndex(server));
}

QList<Palette> palettes(const QList<Server> &servers)
{
    QList<Palette> out;
    QSet<QString> ids;
    for (const Server &server : servers) {
        if (!server.color)
            continue;
        const QString lower = server.color->toLower();
        if (ids.contains(lower))
            continue;
        const auto color = SRGB::fromHex(lower);
        if (!color)
            continue;
        ids.insert(lower);
        out.append(Palette(lower, QStringLiteral("Custom"), *color));
        if (out.size() == 8)
            break;
    }
    return out;
}

std::optional<Palette> distroPalette(const std::optional<ServerSystem> &system)
{
    if (!system)
        return std::nullopt;
    if (system->kind == QLatin1String("raspberryPi"))
        return palette(QStringLiteral("rose"));
    for (const QString &candidate : candidates(*system))
        if (const auto id = distroPaletteId(candidate))
            return palette(*id);
    return std::nullopt;
}

int stableIndex(const Server &server)
{
    quint32 hash = 2166136261u;
    for (const char byte : server.id.toRfc4122()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return static_cast<int>(hash % 10u);
}

Glyph glyph(const Server &server)
{
    if (server.icon) {
        if (server.icon->startsWith(QLatin1String("logo:")))
            return Glyph::logo(server.icon->mid(5));
        return Glyph::symbol(*server.icon);
    }
    return systemGlyph(server.system);
}

Glyph systemGlyph(const std::optional<ServerSystem> &system)
{
    if (!system)
        return Glyph::symbol(QStringLiteral("server.rack"));
    const QString &kind = system->kind;
    if (kind == QLatin1String("mac"))
        return Glyph::symbol(QStringLiteral("apple.logo"));
    if (kind == QLatin1String("raspberryPi") || system->distro == QLatin1String("raspbian"))
        return Glyph::logo(QStringLiteral("raspberrypi"));
    if (kind == QLatin1String("virtualMachine") && system->cloud)
        if (const auto logo = cloudLogo(*system->cloud))
            return Glyph::logo(*logo);
    if (const auto logo = distroLogo(*system))
        return Glyph::logo(*logo);
    if (kind == QLatin1String("nas"))
        return Glyph::symbol(QStringLiteral("externaldrive.connected.to.line.below"));
    if (kind == QLatin1String("router"))
        return Glyph::symbol(QStringLiteral("wifi.router"));
    if (kind == QLatin1String("container"))
        return Glyph::symbol(QStringLiteral("shippingbox"));
    if (kind == QLatin1String("virtualMachine"))
        return Glyph::symbol(system->cloud ? QStringLiteral("cloud") : QStringLiteral("square.stack.3d.up"));
    if (kind == QLatin1String("linux"))
        return Glyph::logo(QStringLiteral("linux"));
    return Glyph::symbol(QStringLiteral("server.rack"));
}

std::optional<QString> cloudLogo(const QString &cloud)
{
    if (cloud == QLatin1String("DigitalOcean"))
        return QStringLiteral("digitalocean");
    if (cloud == QLatin1String("Hetzner"))
        return QStringLiteral("hetzner");
    if (cloud == QLatin1String("Vultr"))
        return QStringLiteral("vultr");
    if (cloud == QLatin1String("Google Cloud"))
        return QStringLiteral("googlecloud");
    return std::nullopt;
}

std::optional<QString> distroLogo(const ServerSystem &system)
{
    if (system.kind == QLatin1String("bsd"))
        return QStringLiteral("freebsd");
    for (const QString &candidate : candidates(system))
        if (auto logo = distroLogoName(candidate))
            return logo;
    return std::nullopt;
}

std::optional<QString> systemSummary(const std::optional<ServerSystem> &system)
{
    if (!system)
        return std::nullopt;
    std::optional<QString> display;
    if (system->shortName && !system->shortName->isEmpty())
        display = system->shortName;
    else if (system->name)
        display = shortSystemName(*system->name);
    QStringList parts;
    for (const auto &part : {display, system->cloud})
        if (part && !part->isEmpty())
            parts.append(*part);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString shortSystemName(const QString &name)
{
    static const QRegularExpression remark(QStringLiteral("\\s*\\([^)]*\\)"), QRegularExpression::UseUnicodePropertiesOption);
    QString rest = name;
    rest.remove(remark);
    QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("LTS"));
    if (std::any_of(words.begin(), words.end(), isVersion)) {
        words.removeAll(QStringLiteral("GNU/Linux"));
        words.removeAll(QStringLiteral("Linux"));
    }
    for (QString &word : words)
        if (word.startsWith(QLatin1Char('v')) && isVersion(word))
            word.remove(0, 1);
    if (!words.isEmpty() && words.first() == QLatin1String("Ubuntu")) {
        for (QString &word : words) {
            if (!isVersion(word))
                continue;
            const QStringList pieces = word.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (pieces.size() >= 3)
                word = pieces.at(0) + QLatin1Char('.') + pieces.at(1);
            break;
        }
    }
    if (words.isEmpty())
        return name;
    return words.join(QLatin1Char(' '));
}

} // namespace ServerLook
