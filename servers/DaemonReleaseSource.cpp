#include "servers/DaemonReleaseSource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
QString releaseSourceText(const char *text)
{
    return QCoreApplication::translate("BundledDaemon", text);
}

DaemonReleaseSource::Loader &installedLoader()
{
    static DaemonReleaseSource::Loader loader;
    return loader;
}
} // namespace

namespace DaemonReleaseSource {

CarriedDaemon load(const QString &platform)
{
    const Loader &loader = installedLoader();
    if (!loader)
        throw UserError(releaseSourceText("This build of Vantle doesn't include the Vantle Daemon."));
    return loader(platform);
}

void setLoader(Loader loader)
{
    installedLoader() = std::move(loader);
}

Loader fromFile(QString path, QString version, QStringList platforms)
{
    return [path, version, platforms](const QString &platform) {
        if (!platforms.contains(platform))
            throw UserError(releaseSourceText("This build of Vantle doesn't include the Vantle Daemon."));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw UserError(releaseSourceText("This build of Vantle is missing %1.").arg(QFileInfo(path).fileName()));
        CarriedDaemon carried;
        carried.binary = file.readAll();
        carried.release = {version, QFileInfo(path).fileName(),
                           QString::fromLatin1(QCryptographicHash::hash(carried.binary, QCryptographicHash::Sha256).toHex()),
                           carried.binary.size()};
        return carried;
    };
}

} // namespace DaemonReleaseSource
