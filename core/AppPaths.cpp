/*
 * Works out the app's folders and replaces or sets aside the files kept in them. The folder
 * functions only compose paths, except privateTemp(), which also creates its folder. A failed
 * write is reported and thrown, while a failed move aside is only logged.
 */
#include "core/AppPaths.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/SaveFailures.h"
#include "core/StoreFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
QString home()
{
    return qEnvironmentVariable("VANTLE_HOME");
}

QString xdg(const char *variable, const QString &fallbackBelowHome)
{
    // A relative value is ignored: XDG_DATA_HOME=data gives ".local/share" below the home folder.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}
} // namespace

namespace AppPaths {

QString applicationSupport()
{
    const QString root = home();
    if (!root.isEmpty())
        return root + QStringLiteral("/Application Support");
    return xdg("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString appSupport()
{
    return applicationSupport() + QStringLiteral("/Vantle");
}

QString caches()
{
    const QString root = home();
    if (!root.isEmpty())
        return root + QStringLiteral("/Caches/Vantle");
    return xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Vantle");
}

QString config()
{
    const QString root = home();
    if (!root.isEmpty())
        return root + QStringLiteral("/Config/Vantle");
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Vantle");
}

QString privateTemp()
{
    const QString path = caches() + QStringLiteral("/tmp");
    // The chmod after this runs on every call, so it also narrows a folder that already existed
    // with wider access.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

} // namespace AppPaths

void writeFileAtomically(const QString &path, const QByteArray &data, bool ownerOnly)
{
    const QFileInfo info(path);
    // Every failure leaves the file that was there as it was, and is told to the person.
    const auto failed = [&info](const QString &reason) {
        // Reports and returns the error, leaving the throw to the step that failed.
        SaveFailures::report(info.fileName(), reason);
        return UserError(QStringLiteral("Couldn't write %1: %2").arg(info.fileName(), reason));
    };
    if (!QDir().mkpath(info.absolutePath()))
        throw failed(QStringLiteral("its folder %1 couldn't be made").arg(info.absolutePath()));
    // The data goes to a temporary file first; the file at path is replaced only by the commit at
    // the end.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    // Done while the new file is still empty; after the write, the data would have lain there
    // under wider permissions.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw failed(QStringLiteral("its permissions couldn't be set"));
    }
    // Catches an error (-1) as well as a short write. Empty data passes with 0 and gives an empty
    // file.
    if (file.write(data) != data.size()) {
        // Read before cancelWriting(), which sets an error text of its own over the cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw failed(reason);
    }
    QString reason;
    if (!commitSaveFile(file, &reason))
        throw failed(reason);
}

QString moveAsideUnreadable(const QString &path)
{
    if (!StoreFile::present(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    // The stamp counts whole seconds, so another move within the same second finds the name taken
    // and tries "-2", then "-3".
    for (int n = 2; StoreFile::present(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    // QFile::rename never overwrites, so a target that appeared since the check makes it fail. The
    // file then still lies at path, and the caller gets the same empty text as when there was
    // none.
    if (!QFile::rename(path, target)) {
        qCWarning(lcStore, "Couldn't move the unreadable file %s aside", qPrintable(QFileInfo(path).fileName()));
        return {};
    }
    qCWarning(lcStore, "Moved the unreadable file %s aside as %s", qPrintable(QFileInfo(path).fileName()),
              qPrintable(QFileInfo(target).fileName()));
    return target;
}
