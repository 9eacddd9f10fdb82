// The check that every QML component of the app is created by the app, run on a small tree:
// what counts as creating a component, and what does not.

#include "tools/reachable/QmlReachability.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture and so its own empty directory, removed with it. Paths given to
// write are relative to that directory.
class QmlReachabilityTest : public ::testing::Test {
protected:
    QTemporaryDir tree;

    // Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper, so the
    // test itself carries on. The file is closed on return, which puts the content on disk before
    // a scan.
    void write(const QString &path, const QByteArray &content)
    {
        const QString full = tree.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Gives "uri/name" entries, sorted so that expectations don't depend on the order of the scan.
    QStringList unreached(const QStringList &roots)
    {
        QStringList out;
        for (const auto &c : QmlReachability::scan(tree.path(), roots).unreached)
            out << c.uri + QLatin1Char('/') + c.name;
        out.sort();
        return out;
    }
};

TEST_F(QmlReachabilityTest, OnlyTheAppsOwnFilesAndLoadersCount)
{
    write("app/views/CMakeLists.txt", "vantle_qml_module(app_views URI Vantle.App DEPENDS x)\n");
    write("lib/views/CMakeLists.txt", "vantle_qml_module(lib_views URI Vantle.Lib\n  QML_DEPENDS y)\n");
    // Four components are created here: by plain name, through the Lib alias, by a Loader's URL
    // and inside a Component. The names in comments and in the string must not count.
    write("app/views/Main.qml", R"(import QtQuick
import Vantle.Lib
import Vantle.Lib as Lib
// Commented {}
Item {
    Used {}
    Lib.Qualified { }
    Loader { source: "qrc:/qt/qml/Vantle/Lib/ByUrl.qml" }
    Component { Nested {} }
    property string note: "Quoted {}"
    /* Blocked {} */
}
)");
    for (const char *name :
         {"Used", "Qualified", "ByUrl", "Nested", "Commented", "Quoted", "Blocked", "TestOnly", "ShellMade", "ToolOnly"})
        write(QStringLiteral("lib/views/%1.qml").arg(QString::fromLatin1(name)), "import QtQuick\nItem {}\n");
    // A component that creates only itself.
    write("lib/views/SelfOnly.qml", "import QtQuick\nItem { Component { SelfOnly {} } }\n");
    // A URL in the app's C++ reaches a component, while the same form under tests/ does not.
    write("app/shell/Shell.cpp", "auto url = QStringLiteral(\"qrc:/qt/qml/Vantle/Lib/ShellMade.qml\");\n");
    write("tests/lib/LibTests.cpp", "load(\"qrc:/qt/qml/Vantle/Lib/TestOnly.qml\");\n");
    write("tools/screenshots/main.cpp", "const char *s = \"import Vantle.Lib\\nToolOnly {}\";\n");
    write("tests/lib/Fixture.qml", "import Vantle.Lib\nTestOnly {}\n");

    // Of the eleven components in Vantle.Lib, Used, Qualified, ByUrl, Nested and ShellMade are
    // reached, which leaves these six.
    EXPECT_EQ(unreached({QStringLiteral("Vantle.App/Main")}),
              (QStringList{"Vantle.Lib/Blocked", "Vantle.Lib/Commented", "Vantle.Lib/Quoted", "Vantle.Lib/SelfOnly",
                           "Vantle.Lib/TestOnly", "Vantle.Lib/ToolOnly"}));
    // Without its root the window itself is reported; a root that is no component is named.
    EXPECT_TRUE(unreached({}).contains(QStringLiteral("Vantle.App/Main")));
    // Calls scan directly because unreached passes on only the unreached list and drops
    // unknownRoots.
    const auto report = QmlReachability::scan(tree.path(), {QStringLiteral("Vantle.App/Gone")});
    EXPECT_EQ(report.unknownRoots, QStringList{QStringLiteral("Vantle.App/Gone")});
}

TEST_F(QmlReachabilityTest, ANameResolvesInItsOwnModuleBeforeTheImportedOnes)
{
    write("a/views/CMakeLists.txt", "vantle_qml_module(a URI Vantle.A)\n");
    write("b/views/CMakeLists.txt", "vantle_qml_module(b URI Vantle.B)\n");
    write("a/views/Main.qml", "import Vantle.B\nItem { Glyph {} }\n");
    write("a/views/Glyph.qml", "Item {}\n");
    write("b/views/Glyph.qml", "Item {}\n");
    // Both modules have a Glyph and Main imports Vantle.B, yet only B's is left over: the name
    // went to Vantle.A's own file.
    EXPECT_EQ(unreached({QStringLiteral("Vantle.A/Main")}), QStringList{QStringLiteral("Vantle.B/Glyph")});
}

} // namespace
