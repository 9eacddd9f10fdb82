/*
 * Gets the notification receiver running apart from the app, by one of two ways: the systemd user
 * unit of an installed app, or else the receiver's own install command. Nothing here waits for the
 * started program.
 */
#include "app/shell/ReceiverStart.h"

#include "core/Log.h"
#include "core/ProgramPlaces.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace ReceiverStart {

namespace {

// Runs on its own; what it prints is not the app's (whose output may be read by what started it).
bool startQuietly(const QString &program, const QStringList &arguments)
{
    // An object rather than the static startDetached(), which can't redirect the streams. The
    // result says only that the program started, not that it succeeded.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

// Either variable stops this by being set, even to an empty value. Calling ensureInThisHome()
// directly skips that check.
void ensure()
{
    if (qEnvironmentVariableIsSet("VANTLE_NO_RECEIVER") || qEnvironmentVariableIsSet("VANTLE_HOME"))
        return;
    ensureInThisHome();
}

void ensureInThisHome()
{
    const ProgramPlaces::Places places = ProgramPlaces::current();
    const QString receiver = places.helpers + QStringLiteral("/vantle-notify");
    if (!QFileInfo(receiver).isExecutable()) {
        qCWarning(lcApp, "The notification receiver isn't beside the app (%s): notifications arrive only while it runs.",
                  qPrintable(receiver));
        return;
    }
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool unitRead = QFileInfo::exists(QStringLiteral("/usr/lib/systemd/user/vantle-notify.service"))
        || QFileInfo::exists(QStringLiteral("/usr/local/lib/systemd/user/vantle-notify.service"));
    // The unit is used only with the user's systemd manager there to take the command, which its
    // private socket in the runtime folder shows. Otherwise the receiver's own setup below is
    // tried.
    if (places.installed && unitRead && !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"))) {
        const QString wants = QStringLiteral("/default.target.wants/vantle-notify.service");
        const bool enabled = QFileInfo::exists(QStringLiteral("/etc/systemd/user") + wants)
            || QFileInfo::exists(config + QStringLiteral("/systemd/user") + wants);
        // The link in default.target.wants marks a unit that is already enabled, for all users or
        // for this one. Then start is enough; without a link, enable --now adds it and starts the
        // unit too.
        const QStringList arguments = enabled
            ? QStringList{QStringLiteral("--user"), QStringLiteral("start"), QStringLiteral("vantle-notify.service")}
            : QStringList{QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
                          QStringLiteral("vantle-notify.service")};
        if (!startQuietly(QStringLiteral("systemctl"), arguments))
            qCWarning(lcApp, "The notification receiver couldn't be started.");
        return;
    }
    // A user unit or an autostart entry means the receiver was set up before, so install isn't run
    // again and this call starts nothing.
    if (QFileInfo::exists(config + QStringLiteral("/systemd/user/vantle-notify.service"))
        || QFileInfo::exists(config + QStringLiteral("/autostart/vantle-notify.desktop")))
        return;
    if (!startQuietly(receiver, {QStringLiteral("install")}))
        qCWarning(lcApp, "The notification receiver couldn't be set up.");
}

} // namespace ReceiverStart
