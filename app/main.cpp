#include "app/views/MainWindow.h"
#include "core/AppInfo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantle"));
    QApplication::setApplicationVersion(AppInfo::shortVersion());
    QApplication::setDesktopFileName(AppInfo::bundleIdentifier());

    MainWindow window;
    window.show();
    return app.exec();
}
