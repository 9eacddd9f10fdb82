/*
 * Asks the desktop for its default browser's entry file, reads the display name from that entry,
 * and puts the translated "Browser" in its place when a step fails.
 */
#include "browser/DefaultBrowser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

QString browser::defaultBrowserName()
{
    static const QString name = [] {
        QProcess process;
        process.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
        // False covers both a program that never started and one still running after two seconds;
        // the failure is remembered too, as the static initialiser runs once.
        if (!process.waitForFinished(2000) || process.exitCode() != 0) {
            process.kill();
            return QString();
        }
        const QString desktop = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (desktop.isEmpty() || desktop.contains(QLatin1Char('/')))
            return QString();
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
        if (path.isEmpty())
            return QString();
        QSettings entry(path, QSettings::IniFormat);
        return entry.value(QStringLiteral("Desktop Entry/Name")).toString().trimmed();
    }();
    return name.isEmpty() ? QCoreApplication::translate("DefaultBrowser", "Browser") : name;
}
