#include "core/ProgramPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The installed layout's folders relative to each other (VANTLE_INSTALL_*, from the install rules).

namespace ProgramPlaces {

namespace {

QString under(const QString &folder, const char *relative)
{
    return QDir::cleanPath(folder + u'/' + QLatin1String(relative));
}

Places installedFromBin(const QString &bin)
{
    return {.installed = true,
            .app = bin + QStringLiteral("/vantle"),
            .helpers = under(bin, VANTLE_INSTALL_BIN_TO_HELPERS),
            .modules = under(bin, VANTLE_INSTALL_BIN_TO_MODULES),
            .data = under(bin, VANTLE_INSTALL_BIN_TO_DATA)};
}

Places buildFolder(const QString &folder)
{
    return {.installed = false,
            .app = folder + QStringLiteral("/vantle"),
            .helpers = folder,
            .modules = folder,
            .data = folder + QStringLiteral("/share/vantle")};
}

} // namespace

Places from(const QString &programFolder)
{
    const QString folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    // A build folder holds its carried copies itself.
    if (QFileInfo(folder + QStringLiteral("/share/vantle")).isDir())
        return buildFolder(folder);
    // A helper in the package's libexec/vantle: the folder is the one bin/ names as its helpers'.
    const QString bin = under(folder, VANTLE_INSTALL_HELPERS_TO_BIN);
    if (under(bin, VANTLE_INSTALL_BIN_TO_HELPERS) == folder && QFileInfo(bin).isDir())
        return installedFromBin(bin);
    // The package's bin/, beside its helpers or its carried copies.
    const Places installed = installedFromBin(folder);
    if (QFileInfo(installed.helpers).isDir() || QFileInfo(installed.data).isDir())
        return installed;
    // Anything else is taken for a build folder (one without the carried copies built yet).
    return buildFolder(folder);
}

Places current()
{
    return from(QCoreApplication::applicationDirPath());
}

QString app()
{
    const QString named = qEnvironmentVariable("VANTLE_APP_PATH");
    return named.isEmpty() ? current().app : named;
}

QString helper(const QString &name)
{
    return current().helpers + u'/' + name;
}

QString module(const QString &name)
{
    return current().modules + u'/' + name;
}

QString carried(const QString &name)
{
    return current().data + u'/' + name;
}

} // namespace ProgramPlaces
