// Finding the app, its helpers, modules and carried copies from the folder of a program: in an
// installed tree (from bin/ and from the helpers' folder) and in a build folder, laid out in a
// temporary folder as the install rules and the build lay them out.

#include "core/ProgramPlaces.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProgramPlaces, TellsAnInstalledTreeFromABuildFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir::cleanPath(dir.path());
    const auto make = [&](const QString &folder) { ASSERT_TRUE(QDir().mkpath(root + u'/' + folder)); };
    // A package under a prefix, as the install rules lay it out.
    const QString prefix = QStringLiteral("pkg/usr");
    const QString bin = prefix + QStringLiteral("/" VANTLE_TEST_BIN_DIR);
    const QString helpers = prefix + QStringLiteral("/" VANTLE_TEST_HELPERS_DIR);
    const QString modules = prefix + QStringLiteral("/" VANTLE_TEST_MODULES_DIR);
    const QString data = prefix + QStringLiteral("/" VANTLE_TEST_DATA_DIR);
    make(bin);
    make(helpers);
    make(data + QStringLiteral("/vantled"));
    // An install that has only the carried copies beside bin/.
    make(QStringLiteral("copies-only/" VANTLE_TEST_BIN_DIR));
    make(QStringLiteral("copies-only/" VANTLE_TEST_DATA_DIR));
    // A build folder (its carried copies in share/vantle), one before they are built, and a folder
    // that is named like the helpers' one with no bin/ beside it.
    make(QStringLiteral("build/share/vantle/vantled"));
    make(QStringLiteral("fresh-build"));
    make(QStringLiteral("stray/" VANTLE_TEST_HELPERS_DIR));

    struct Case {
        const char *name;
        QString folder;
        bool installed;
        QString app, helpers, modules, data;
    };
    const QString buildFolder = QStringLiteral("build");
    const QString stray = QStringLiteral("stray/" VANTLE_TEST_HELPERS_DIR);
    const std::vector<Case> cases = {
        {"the package's bin/", bin, true, bin + QStringLiteral("/vantle"), helpers, modules, data},
        {"the package's helpers", helpers, true, bin + QStringLiteral("/vantle"), helpers, modules, data},
        {"bin/ named through ..", helpers + QStringLiteral("/../../" VANTLE_TEST_BIN_DIR), true, bin + QStringLiteral("/vantle"),
         helpers, modules, data},
        {"bin/ beside the copies only", QStringLiteral("copies-only/" VANTLE_TEST_BIN_DIR), true,
         QStringLiteral("copies-only/" VANTLE_TEST_BIN_DIR "/vantle"), QStringLiteral("copies-only/" VANTLE_TEST_HELPERS_DIR),
         QStringLiteral("copies-only/" VANTLE_TEST_MODULES_DIR), QStringLiteral("copies-only/" VANTLE_TEST_DATA_DIR)},
        {"a build folder", buildFolder, false, QStringLiteral("build/vantle"), buildFolder, buildFolder,
         QStringLiteral("build/share/vantle")},
        {"a build folder without its copies", QStringLiteral("fresh-build"), false, QStringLiteral("fresh-build/vantle"),
         QStringLiteral("fresh-build"), QStringLiteral("fresh-build"), QStringLiteral("fresh-build/share/vantle")},
        {"a helpers-like folder without bin/", stray, false, stray + QStringLiteral("/vantle"), stray, stray,
         stray + QStringLiteral("/share/vantle")},
    };
    const auto at = [&](const QString &relative) { return QDir::cleanPath(root + u'/' + relative); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramPlaces::Places places = ProgramPlaces::from(root + u'/' + c.folder);
        EXPECT_EQ(places.installed, c.installed);
        EXPECT_EQ(places.app, at(c.app));
        EXPECT_EQ(places.helpers, at(c.helpers));
        EXPECT_EQ(places.modules, at(c.modules));
        EXPECT_EQ(places.data, at(c.data));
    }
}

TEST(ProgramPlaces, TheAppCanBeNamedByTheEnvironment)
{
    qputenv("VANTLE_APP_PATH", "/opt/elsewhere/vantle");
    EXPECT_EQ(ProgramPlaces::app(), QStringLiteral("/opt/elsewhere/vantle"));
    qunsetenv("VANTLE_APP_PATH");
    EXPECT_EQ(ProgramPlaces::app(), ProgramPlaces::current().app);
}

} // namespace
