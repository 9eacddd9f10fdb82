/*
 * Checks the symbol table in both directions: each listed name must lead to a picture file in the
 * source tree, and each icon file must be claimed by a name. The table answers with resource
 * paths, which sourceFile turns into paths on disk, so the picture checks need the source tree at
 * test time. The rest pins single lookups, the fallback for unknown names with its log message,
 * and the glyphs chosen for servers. That last test feeds what ServerLook picks back into the
 * table, so a new glyph there needs an entry here too.
 */
#include "ui/model/SymbolTable.h"

#include "servers/ServerLook.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The pictures live in resources/ of the source tree; the app compiles them in under ":/symbols".
QString sourceFile(const QString &resource)
{
    // Cuts the ten characters of the resource prefix without checking that they are there:
    // ":/symbols/icons/copy.svg" becomes "resources/icons/copy.svg" under the source directory.
    return QStringLiteral(VANTLE_SOURCE_DIR "/resources/") + resource.mid(QStringLiteral(":/symbols/").size());
}

TEST(SymbolTable, EveryNameHasAPicture)
{
    const QStringList names = SymbolTable::symbolNames();
    // A floor on the count, so that an empty or truncated list cannot make the loop below pass
    // with little or nothing checked.
    EXPECT_GT(names.size(), 150);
    for (const QString &name : names) {
        const auto file = SymbolTable::symbolFile(name);
        // ASSERT rather than EXPECT, because the next line dereferences the optional. The first
        // name without an entry therefore ends the test.
        ASSERT_TRUE(file) << qPrintable(name);
        EXPECT_TRUE(QFileInfo::exists(sourceFile(*file))) << qPrintable(name) << " → " << qPrintable(*file);
    }
    for (const QString &name : SymbolTable::logoNames()) {
        const auto file = SymbolTable::logoFile(name);
        ASSERT_TRUE(file) << qPrintable(name);
        EXPECT_TRUE(QFileInfo::exists(sourceFile(*file))) << qPrintable(name);
    }
    EXPECT_TRUE(QFileInfo::exists(sourceFile(SymbolTable::fallbackFile())));
}

TEST(SymbolTable, EveryPictureIsUsed)
{
    // The fallback picture counts as used from the start, since resolve can return it without any
    // name being mapped to it.
    QSet<QString> used{QFileInfo(SymbolTable::fallbackFile()).fileName()};
    for (const QString &name : SymbolTable::symbolNames())
        used.insert(QFileInfo(*SymbolTable::symbolFile(name)).fileName());
    // Lists only the svg files directly in the folder; entryList does not descend into subfolders
    // or report other file types.
    const QStringList icons =
        QDir(QStringLiteral(VANTLE_SOURCE_DIR "/resources/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString &icon : icons)
        EXPECT_TRUE(used.contains(icon)) << qPrintable(icon) << " is in resources/icons but no name uses it";
    const QStringList logos =
        QDir(QStringLiteral(VANTLE_SOURCE_DIR "/resources/logos")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Logos are compared by number only, so an extra file shows up as a mismatch but is not named
    // in the failure.
    EXPECT_EQ(logos.size(), SymbolTable::logoNames().size());
}

TEST(SymbolTable, NamesResolveToTheirPictures)
{
    // The picture's file name need not resemble the symbol's name: "doc.on.doc" is drawn by
    // copy.svg.
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("doc.on.doc")), QStringLiteral(":/symbols/icons/copy.svg"));
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("checkmark.circle.fill")),
              QStringLiteral(":/symbols/icons/circle-check-filled.svg"));
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("logo:ubuntu")), QStringLiteral(":/symbols/logos/ubuntu.svg"));
    EXPECT_TRUE(SymbolTable::isLogo(QStringLiteral("logo:debian")));
    EXPECT_FALSE(SymbolTable::isLogo(QStringLiteral("server.rack")));
    // A logo name without its prefix is no symbol, and the prefix does not reach symbols.
    EXPECT_FALSE(SymbolTable::symbolFile(QStringLiteral("ubuntu")));
    EXPECT_FALSE(SymbolTable::logoFile(QStringLiteral("server.rack")));
}

TEST(SymbolTable, UnknownNamesFallBackAndAreLoggedOnce)
{
    // Both variables are static because qInstallMessageHandler takes a plain function pointer, and
    // a lambda converts to one only if it captures nothing.
    static QStringList logged;
    static QtMessageHandler previous = nullptr;
    // Static storage survives a repeated run in the same process, so the list is emptied before
    // messages are collected.
    logged.clear();
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // Only the "vantle.ui" category is collected; other messages go on to the earlier handler
        // and cannot upset the count.
        if (QLatin1String(context.category) == QLatin1String("vantle.ui"))
            logged << message;
        else if (previous)
            previous(type, context, message);
    });
    const QString fallback = SymbolTable::fallbackFile();
    // Three lookups of two distinct names: the repeat of "no.such.symbol" must add no message, so
    // two are expected in all.
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("no.such.symbol")), fallback);
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("no.such.symbol")), fallback);
    EXPECT_EQ(SymbolTable::resolve(QStringLiteral("logo:nosuchlogo")), fallback);
    // The earlier handler is back in place before the results are checked.
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 2);
    // value(0) gives an empty string when nothing was logged, so this fails cleanly instead of
    // reading past the list.
    EXPECT_TRUE(logged.value(0).contains(QStringLiteral("no.such.symbol")));
}

// Every symbol and logo a server can be drawn with is in the table.
TEST(SymbolTable, ServerGlyphsAreCovered)
{
    ServerSystem system;
    const QStringList kinds{QStringLiteral("mac"),    QStringLiteral("raspberryPi"), QStringLiteral("nas"),
                            QStringLiteral("router"), QStringLiteral("container"),   QStringLiteral("virtualMachine"),
                            QStringLiteral("linux"),  QStringLiteral("bsd"),         QStringLiteral("windows")};
    const QStringList distros{
        QStringLiteral("ubuntu"),   QStringLiteral("debian"),   QStringLiteral("rhel"),      QStringLiteral("fedora"),
        QStringLiteral("centos"),   QStringLiteral("rocky"),    QStringLiteral("almalinux"), QStringLiteral("arch"),
        QStringLiteral("alpine"),   QStringLiteral("opensuse"), QStringLiteral("nixos"),     QStringLiteral("freebsd"),
        QStringLiteral("synology"), QStringLiteral("qnap"),     QStringLiteral("truenas"),   QStringLiteral("unraid"),
        QStringLiteral("openwrt"),  QStringLiteral("pfsense"),  QStringLiteral("opnsense"),  QStringLiteral("routeros"),
        QStringLiteral("ubiquiti"), QStringLiteral("proxmox"),  QStringLiteral("pop")};
    const QStringList clouds{QStringLiteral("DigitalOcean"), QStringLiteral("Hetzner"), QStringLiteral("Vultr"),
                             QStringLiteral("Google Cloud"), QStringLiteral("Elsewhere")};
    QList<ServerSystem> systems;
    for (const QString &kind : kinds) {
        // Starts each kind afresh; otherwise the last cloud of the previous kind would still be
        // set in the entry meant to have none. Nine kinds, each alone and with five clouds, give
        // 54 systems.
        system = ServerSystem{};
        system.kind = kind;
        systems << system;
        for (const QString &cloud : clouds) {
            system.cloud = cloud;
            systems << system;
        }
    }
    for (const QString &distro : distros) {
        system = ServerSystem{};
        // The kind stays "linux" for all 23 distros, "freebsd" included, so only the distro
        // varies. With the 54 above, 77 systems are tried.
        system.kind = QStringLiteral("linux");
        system.distro = distro;
        systems << system;
    }
    // A server whose system is not known yet must still get a glyph, and that glyph must be a
    // symbol, not a logo.
    EXPECT_TRUE(SymbolTable::symbolFile(ServerLook::systemGlyph(std::nullopt).name));
    for (const ServerSystem &each : systems) {
        const ServerLook::Glyph glyph = ServerLook::systemGlyph(each);
        // Logos and symbols are looked up separately, so the glyph's kind decides which lookup has
        // to know the name.
        const bool known = glyph.kind == ServerLook::Glyph::Kind::logo ? SymbolTable::logoFile(glyph.name).has_value()
                                                                       : SymbolTable::symbolFile(glyph.name).has_value();
        EXPECT_TRUE(known) << qPrintable(glyph.name);
    }
}

} // namespace
