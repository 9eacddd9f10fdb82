// Checks that every QML component of the app's modules is created by the app itself:
// vantle-reachable <source root>. Prints one line per component nothing of the app creates and
// exits with 1 when there is any.

#include "QmlReachability.h"

#include <cstdio>

namespace {

// The roots: components the app makes by a name it puts together at run time, so that no file
// names them whole. The window manager builds each scene's window from its name.
const QStringList roots{
    QStringLiteral("Vantle.Window/MainWindow"),  QStringLiteral("Vantle.Window/ChatWindow"),
    QStringLiteral("Vantle.Window/FilesWindow"), QStringLiteral("Vantle.Window/TerminalWindow"),
    QStringLiteral("Vantle.Window/UsageWindow"), QStringLiteral("Vantle.Window/SettingsWindow"),
};

// Views the app no longer creates and has not dropped yet: the first Remote Login guide, which the
// add-server flow's own guide replaced. Each must still exist, and each must leave this list as
// soon as the app creates it or it is removed: the list only shrinks.
const QStringList pending{
    QStringLiteral("Vantle.Servers/RemoteLoginGuide"),
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantle-reachable <source root>\n");
        return 2;
    }
    const auto report = QmlReachability::scan(QString::fromLocal8Bit(argv[1]), roots);
    const auto waiting = QmlReachability::scan(QString::fromLocal8Bit(argv[1]), roots + pending);
    int faults = 0;
    for (const auto &component : waiting.unreached) {
        std::printf("%s: %s is created by no view, window or loader of the app\n", qPrintable(component.path),
                    qPrintable(component.name));
        ++faults;
    }
    for (const auto &root : waiting.unknownRoots) {
        std::printf("%s is no component of the app\n", qPrintable(root));
        ++faults;
    }
    QStringList stillWaiting;
    for (const auto &component : report.unreached)
        stillWaiting << component.uri + QLatin1Char('/') + component.name;
    for (const QString &name : pending) {
        if (!stillWaiting.contains(name) && !waiting.unknownRoots.contains(name)) {
            std::printf("%s is created by the app now: take it off the pending list\n", qPrintable(name));
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}
