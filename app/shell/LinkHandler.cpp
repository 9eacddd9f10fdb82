/*
 * Finds links in a start's arguments and registers the program for them, by writing a desktop
 * entry and then running the desktop's own tools. The written entry doubles as the record of what
 * was registered: while it matches, nothing runs again.
 */
#include "app/shell/LinkHandler.h"

#include "account/screens/AccountTexts.h"
#include "core/AppInfo.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace LinkHandler {

QString desktopEntry(const QString &program)
{
    // The program's path is quoted as the desktop entry format asks: a backslash, a quote, a
    // backtick and a dollar sign each escaped.
    QString quoted = program;
    // The backslash must come first, or it would double the backslashes added for the others: a"b
    // becomes a\"b, which a later backslash pass would turn into a\\"b.
    for (const char *special : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
    // Both values go into one arg() call, which fills the markers in a single pass, so a %2 inside
    // the path stays as it is.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vantle\nComment=Your coding agents on your own servers\n"
                          "Exec=\"%1\" %u\nIcon=%2\nTerminal=false\nCategories=Development;\n"
                          "MimeType=x-scheme-handler/vantle;\nStartupWMClass=%2\n")
        .arg(quoted, AppInfo::bundleIdentifier());
}

std::optional<QString> linkArgument(const QStringList &arguments)
{
    // Starts at 1 because argument 0 is the program. The first match wins, and the scheme is
    // compared with case.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("vantle:")) || argument.startsWith(QLatin1String("dornalt:")))
            return argument;
    }
    return std::nullopt;
}

bool isPairingLink(const QString &link)
{
    return looksLikePairingLink(link);
}

void registerForLinks(const QString &program)
{
    if (qEnvironmentVariableIsSet("VANTLE_HOME") || qEnvironmentVariableIsSet("VANTLE_NO_LINK_HANDLER"))
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    const QString name = AppInfo::bundleIdentifier() + QStringLiteral(".desktop");
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray entry = desktopEntry(program).toUtf8();
    QFile existing(path);
    // An unchanged entry ends here, before the tools below, so a different default chosen since
    // then is kept. A program that moved gives another Exec line and is registered again.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == entry)
        return;
    existing.close();
    // QSaveFile replaces the old entry only at commit(), so a failed write leaves that one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        qCWarning(lcApp, "The desktop entry for vantle: links couldn't be written to %s.", qPrintable(path));
        return;
    }
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!mime.isEmpty())
        QProcess::startDetached(mime, {QStringLiteral("default"), name, QStringLiteral("x-scheme-handler/vantle")});
    const QString database = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!database.isEmpty())
        QProcess::startDetached(database, {folder});
}

} // namespace LinkHandler
