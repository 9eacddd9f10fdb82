/*
 * Finds the picture file for a symbol name. resolve is the main path: the prefix test in isLogo
 * sends a name either to the logo set or to the symbol table, and a name found in neither gets a
 * neutral picture and one warning per distinct name. The two tables are built on first use and
 * stay unchanged afterwards, so lookups share them without a lock; the record of names already
 * warned about does change, and has a mutex. The name lists are read from the same tables, so they
 * match what the lookups accept.
 */
#include "ui/model/SymbolTable.h"

#include "core/Log.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace SymbolTable {

namespace {

// System symbol names → line icons (resources/icons, without ".svg").
const QHash<QString, QString> &symbols()
{
    // The key is what callers pass, the value is the file's base name. Several keys may share one
    // icon: "gear" and "gearshape" both give "settings", and "hand.raised.fill" falls back on the
    // same outline as "hand.raised". The mapping thus cannot be turned round to find a symbol from
    // its icon. Keys must be unique, since for a repeated key QHash keeps a single value. An
    // icon's own name is not accepted unless it is also a key: "external-link" is a value here but
    // finds nothing when looked up.
    static const QHash<QString, QString> table{
        {QStringLiteral("apple.logo"), QStringLiteral("brand-apple")},
        {QStringLiteral("apple.terminal"), QStringLiteral("terminal-2")},
        {QStringLiteral("archivebox"), QStringLiteral("archive")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-clockwise")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("rotate")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("circle-arrow-down-filled")},
        {QStringLiteral("arrow.down.doc"), QStringLiteral("file-download")},
        {QStringLiteral("arrow.down.left.circle.fill"), QStringLiteral("circle-arrow-down-left-filled")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("arrows-minimize")},
        {QStringLiteral("arrow.left"), QStringLiteral("arrow-left")},
        {QStringLiteral("arrow.left.and.right"), QStringLiteral("arrows-horizontal")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("arrows-left-right")},
        {QStringLiteral("arrow.left.arrow.right.circle"), QStringLiteral("arrows-exchange")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.right.circle"), QStringLiteral("circle-arrow-right")},
        {QStringLiteral("arrow.right.doc.on.clipboard"), QStringLiteral("clipboard-copy")},
        {QStringLiteral("arrow.right.square"), QStringLiteral("square-arrow-right")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("git-branch")},
        {QStringLiteral("arrow.triangle.swap"), QStringLiteral("switch-horizontal")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("corner-down-right")},
        {QStringLiteral("arrow.turn.left.up"), QStringLiteral("corner-left-up")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.up.and.down"), QStringLiteral("arrows-vertical")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-up-down")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("circle-arrow-up")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("external-link")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("external-link")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-maximize")},
        {QStringLiteral("arrow.up.right.circle.fill"), QStringLiteral("circle-arrow-up-right-filled")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("external-link")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("arrow-bar-to-up")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-back-up")},
        {QStringLiteral("arrow.uturn.down"), QStringLiteral("arrow-back-up-double")},
        {QStringLiteral("bell"), QStringLiteral("bell")},
        {QStringLiteral("bell.slash"), QStringLiteral("bell-off")},
        {QStringLiteral("bird"), QStringLiteral("feather")},
        {QStringLiteral("brain"), QStringLiteral("brain")},
        {QStringLiteral("bubble.left"), QStringLiteral("message")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("messages")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("message-filled")},
        {QStringLiteral("building.2"), QStringLiteral("building")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("photo")},
        {QStringLiteral("character.cursor.ibeam"), QStringLiteral("cursor-text")},
        {QStringLiteral("chart.bar"), QStringLiteral("chart-bar")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.bubble"), QStringLiteral("message-check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check-filled")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("rosette-discount-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("rosette-discount-check-filled")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("shield-check")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("square-check-filled")},
        {QStringLiteral("chevron.backward"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.forward"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("selector")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("circle.dotted"), QStringLiteral("circle-dashed")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle-filled")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("clock-exclamation")},
        {QStringLiteral("clock.badge.xmark"), QStringLiteral("clock-x")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("cpu"), QStringLiteral("cpu")},
        {QStringLiteral("curlybraces"), QStringLiteral("braces")},
        {QStringLiteral("cursorarrow.click"), QStringLiteral("hand-click")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("device-desktop")},
        {QStringLiteral("dice"), QStringLiteral("dice")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("file-plus")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("file-text")},
        {QStringLiteral("doc.richtext"), QStringLiteral("file-description")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-description")},
        {QStringLiteral("doc.zipper"), QStringLiteral("file-zip")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("dots-circle-horizontal")},
        {QStringLiteral("envelope"), QStringLiteral("mail")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("message-report")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("alert-circle")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("alert-octagon-filled")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("shield-exclamation")},
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("shield-exclamation")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("alert-triangle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("alert-triangle-filled")},
        {QStringLiteral("externaldrive"), QStringLiteral("device-sd-card")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("server-2")},
        {QStringLiteral("externaldrive.fill.badge.exclamationmark"), QStringLiteral("database-exclamation")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-off")},
        {QStringLiteral("finder"), QStringLiteral("folder-open")},
        {QStringLiteral("flag"), QStringLiteral("flag")},
        {QStringLiteral("flag.checkered"), QStringLiteral("flag-3")},
        {QStringLiteral("flag.fill"), QStringLiteral("flag-filled")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-question")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-filled")},
        {QStringLiteral("gamecontroller"), QStringLiteral("device-gamepad-2")},
        {QStringLiteral("gear"), QStringLiteral("settings")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("globe"), QStringLiteral("world")},
        {QStringLiteral("hand.point.up.left"), QStringLiteral("hand-click")},
        {QStringLiteral("hand.point.up.left.fill"), QStringLiteral("hand-click")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand-stop")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("hand-stop")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info-circle-filled")},
        {QStringLiteral("iphone"), QStringLiteral("device-mobile")},
        {QStringLiteral("key"), QStringLiteral("key")},
        {QStringLiteral("key.fill"), QStringLiteral("key-filled")},
        {QStringLiteral("key.horizontal"), QStringLiteral("key")},
        {QStringLiteral("key.slash"), QStringLiteral("key-off")},
        {QStringLiteral("key.viewfinder"), QStringLiteral("fingerprint-scan")},
        {QStringLiteral("keyboard"), QStringLiteral("cursor-text")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("device-laptop")},
        {QStringLiteral("laptopcomputer.and.iphone"), QStringLiteral("devices")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("circle-dot")},
        {QStringLiteral("lifepreserver"), QStringLiteral("lifebuoy")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("filter")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("filter-filled")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("link.badge.plus"), QStringLiteral("link-plus")},
        {QStringLiteral("list.bullet"), QStringLiteral("clipboard-list")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("clipboard-list")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("clipboard-list")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-filled")},
        {QStringLiteral("lock.open"), QStringLiteral("lock-open")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("lock-open")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("shield-lock-filled")},
        {QStringLiteral("lock.trianglebadge.exclamationmark"), QStringLiteral("lock-exclamation")},
        {QStringLiteral("macmini"), QStringLiteral("device-desktop")},
        {QStringLiteral("macstudio"), QStringLiteral("device-desktop")},
        {QStringLiteral("macwindow"), QStringLiteral("app-window")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("app-window")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("zoom-filled")},
        {QStringLiteral("mic"), QStringLiteral("microphone")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-off")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("minus.circle"), QStringLiteral("circle-minus")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("circle-minus-filled")},
        {QStringLiteral("moon.zzz"), QStringLiteral("zzz")},
        {QStringLiteral("network"), QStringLiteral("network")},
        {QStringLiteral("network.badge.shield.half.filled"), QStringLiteral("shield-half-filled")},
        {QStringLiteral("network.slash"), QStringLiteral("network-off")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette")},
        {QStringLiteral("pause"), QStringLiteral("player-pause")},
        {QStringLiteral("pause.circle"), QStringLiteral("circle-pause")},
        {QStringLiteral("pc"), QStringLiteral("device-desktop")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("person.badge.clock"), QStringLiteral("user-pause")},
        {QStringLiteral("person.badge.key"), QStringLiteral("user-key")},
        {QStringLiteral("person.badge.key.fill"), QStringLiteral("user-key")},
        {QStringLiteral("person.badge.plus"), QStringLiteral("user-plus")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("person.fill"), QStringLiteral("user-filled")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("library-photo")},
        {QStringLiteral("play"), QStringLiteral("player-play")},
        {QStringLiteral("play.circle"), QStringLiteral("circle-play")},
        {QStringLiteral("play.fill"), QStringLiteral("player-play-filled")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("plus.bubble"), QStringLiteral("message-plus")},
        {QStringLiteral("plus.circle"), QStringLiteral("circle-plus")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("copy-plus")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("printer"), QStringLiteral("printer")},
        {QStringLiteral("progress.indicator"), QStringLiteral("loader-2")},
        {QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("puzzle-filled")},
        {QStringLiteral("qrcode"), QStringLiteral("qrcode")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("message-question")},
        {QStringLiteral("questionmark.bubble.fill"), QStringLiteral("message-question")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-circle")},
        {QStringLiteral("questionmark.key.filled"), QStringLiteral("password")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("logout")},
        {QStringLiteral("rectangle.righthalf.inset.filled"), QStringLiteral("layout-sidebar-right-filled")},
        {QStringLiteral("return"), QStringLiteral("corner-down-left")},
        {QStringLiteral("safari"), QStringLiteral("compass")},
        {QStringLiteral("server.rack"), QStringLiteral("server")},
        {QStringLiteral("shield.slash"), QStringLiteral("shield-off")},
        {QStringLiteral("shippingbox"), QStringLiteral("package")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-filled")},
        {QStringLiteral("sidebar.right"), QStringLiteral("layout-sidebar-right")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("adjustments-horizontal")},
        {QStringLiteral("smartphone"), QStringLiteral("device-mobile")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("upload")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("file-export")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("edit")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("square.on.circle"), QStringLiteral("circle-square")},
        {QStringLiteral("square.on.square"), QStringLiteral("copy")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("stack-2")},
        {QStringLiteral("stethoscope"), QStringLiteral("stethoscope")},
        {QStringLiteral("stop.circle"), QStringLiteral("player-stop")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("player-stop-filled")},
        {QStringLiteral("stop.fill"), QStringLiteral("player-stop-filled")},
        {QStringLiteral("tablecells"), QStringLiteral("table")},
        {QStringLiteral("terminal"), QStringLiteral("terminal-2")},
        {QStringLiteral("text.badge.plus"), QStringLiteral("text-plus")},
        {QStringLiteral("text.insert"), QStringLiteral("text-caption")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("tv"), QStringLiteral("device-tv")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi")},
        {QStringLiteral("wifi.router"), QStringLiteral("router")},
        {QStringLiteral("wifi.slash"), QStringLiteral("wifi-off")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("tools")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.bubble"), QStringLiteral("message-x")},
        {QStringLiteral("xmark.circle"), QStringLiteral("circle-x")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x-filled")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("octagon-off")},
        {QStringLiteral("xmark.shield"), QStringLiteral("shield-x")},
    };
    // The static lives until the program ends, so the reference and iterators into it stay valid.
    // C++ guarantees that its first construction is done once even when several threads arrive
    // together, and being const it can then be read from all of them.
    return table;
}

// Brand and distribution logos (resources/logos, without ".svg").
const QSet<QString> &logos()
{
    // A set is enough because a logo's name is also its file's base name; no translation is needed
    // as for the symbols. Names stand here without the logo prefix, which resolve cuts off before
    // looking. Adding a logo takes an entry here and a file of exactly the same name in lower
    // case; an entry without its file would still be reported as found by logoFile.
    static const QSet<QString> names{
        QStringLiteral("almalinux"), QStringLiteral("alpinelinux"),  QStringLiteral("archlinux"), QStringLiteral("centos"),
        QStringLiteral("debian"),    QStringLiteral("digitalocean"), QStringLiteral("docker"),    QStringLiteral("fedora"),
        QStringLiteral("freebsd"),   QStringLiteral("googlecloud"),  QStringLiteral("hetzner"),   QStringLiteral("kubernetes"),
        QStringLiteral("linux"),     QStringLiteral("mikrotik"),     QStringLiteral("nixos"),     QStringLiteral("openwrt"),
        QStringLiteral("opensuse"),  QStringLiteral("opnsense"),     QStringLiteral("pfsense"),   QStringLiteral("proxmox"),
        QStringLiteral("qnap"),      QStringLiteral("raspberrypi"),  QStringLiteral("redhat"),    QStringLiteral("rockylinux"),
        QStringLiteral("synology"),  QStringLiteral("truenas"),      QStringLiteral("ubiquiti"),  QStringLiteral("ubuntu"),
        QStringLiteral("unraid"),    QStringLiteral("vultr"),
    };
    // Shared by reference in the same way as the symbol table, so a lookup copies no set.
    return names;
}

} // namespace

// Takes a name without the logo prefix and returns none for an unknown one, which leaves the
// choice of a replacement, and the warning, to the caller. Only the table is consulted, not the
// resource itself, so a result says that the name is known and not that the file could be opened.
std::optional<QString> symbolFile(const QString &name)
{
    // constFind tells a missing key apart from a found one in a single lookup, and it inserts
    // nothing. The match is exact: "Gear" or "gear " finds no entry.
    const auto it = symbols().constFind(name);
    // Both calls of symbols() return the same object, which is what makes the two iterators
    // comparable.
    if (it == symbols().constEnd())
        return std::nullopt;
    // "gear" has the value "settings" and so becomes ":/symbols/icons/settings.svg". The leading
    // ":/" makes it a path into the resources built into the program, not into the file system.
    return QStringLiteral(":/symbols/icons/%1.svg").arg(*it);
}

// The logo counterpart of symbolFile. It expects the bare name: given one that still carries the
// prefix, it finds nothing.
std::optional<QString> logoFile(const QString &name)
{
    // Checked before the path is built, since any text would otherwise produce a plausible path to
    // a file that may not exist.
    if (!logos().contains(name))
        return std::nullopt;
    // The name goes in as it is, so "docker" becomes ":/symbols/logos/docker.svg".
    return QStringLiteral(":/symbols/logos/%1.svg").arg(name);
}

// The picture for names that nothing else covers. No row of the symbol table uses this icon, so
// seeing it on screen points to an unknown name and not to a regular symbol.
QString fallbackFile()
{
    // Written out as a full path instead of going through symbolFile, so it cannot itself come
    // back as none.
    return QStringLiteral(":/symbols/icons/square-dashed.svg");
}

// Looks at the beginning of the name and not at the logo set. A prefixed name with no matching
// logo still counts as a logo; resolve then gives it the neutral picture.
bool isLogo(const QString &name)
{
    // Case-sensitive, as startsWith is by default, so a prefix in other letter case makes the name
    // an ordinary symbol name.
    return name.startsWith(QLatin1String(logoPrefix));
}

// Turns any name into a usable path, so callers need no handling for none. Known names return
// early without touching shared changing state; unknown ones pass through the locked part below.
// It may be called from several threads at once.
QString resolve(const QString &name)
{
    // The two tables are not tried one after the other: a prefixed name is looked up among the
    // logos alone, a plain one among the symbols alone. Hence "docker" without the prefix is
    // unknown, although a logo of that name exists. mid drops as many characters as the prefix is
    // long; isLogo has just confirmed that they are there. A name consisting of the prefix alone
    // leaves an empty rest, which is not in the set and ends at the neutral picture.
    const auto file = isLogo(name) ? logoFile(name.mid(int(qstrlen(logoPrefix)))) : symbolFile(name);
    // The usual way out, taken before the mutex, so drawing known symbols does not make threads
    // wait for each other.
    if (file)
        return *file;
    // Static like the set it guards, so that all calls lock the same mutex; a local one would
    // protect nothing.
    static QMutex mutex;
    // Holds the names as they were passed in, prefix included, so a plain name and its prefixed
    // form are reported separately. Entries are not removed: the set grows by one for each
    // distinct unknown name and lasts until the program ends. Names made up at run time would
    // therefore keep adding to it.
    static QSet<QString> logged;
    // Held until the function returns, so the test and the insertion below form one step. Without
    // it two threads could both find the name absent and warn twice, or change the QSet at the
    // same time, which it does not support.
    QMutexLocker lock(&mutex);
    // Views may ask for the same picture each time they draw; this keeps a single unknown name
    // from filling the log. The first request warns, and later ones go straight to the neutral
    // picture.
    if (!logged.contains(name)) {
        logged.insert(name);
        // Prints the full name as the caller gave it, so it can be searched for in the code. The
        // text behind qPrintable is temporary and lasts until the end of this statement, which is
        // long enough for the call.
        qCWarning(lcUi, "no picture for the symbol \"%s\"; a neutral one is drawn", qPrintable(name));
    }
    // Returned on each request for an unknown name, whether or not this one logged.
    return fallbackFile();
}

// Gives the names symbolFile accepts, not the icon files they lead to.
QStringList symbolNames()
{
    // A new list in the hash's own order, which is arbitrary and may differ from one run to the
    // next; sort it where a stable order matters. Changing the list does not affect the table.
    return symbols().keys();
}

// Gives the bare names as logoFile takes them. To pass one to resolve, put logoPrefix in front, or
// it is looked up as a symbol.
QStringList logoNames()
{
    // As with the symbols, the order is arbitrary and not that of the rows above.
    return logos().values();
}

} // namespace SymbolTable
