#include "helpers/notify/ReceiverInstall.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ReceiverInstall {

namespace {

bool plainPath(const QString &program)
{
    return QFileInfo(program).isAbsolute() && !program.contains(QRegularExpression(QStringLiteral("[\"'\\\\%$`\\n\\t]")));
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

bool hasUserManager()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/systemd/private")).exists()
        && !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
}

} // namespace

QString unitText(const QString &program)
{
    if (!plainPath(program))
        return {};
    return QStringLiteral("[Unit]\nDescription=Vantle notifications\nAfter=graphical-session.target\n"
                          "PartOf=graphical-session.target\n\n[Service]\nExecStart=\"%1\"\nRestart=on-failure\n"
                          "RestartSec=10\n\n[Install]\nWantedBy=default.target\n")
        .arg(program);
}

QString autostartText(const QString &program)
{
    if (!plainPath(program))
        return {};
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vantle notifications\nExec=\"%1\"\n"
                          "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n")
        .arg(program);
}

QString install(const QString &program, QString *error)
{
    const bool systemd = hasUserManager();
    const QString text = systemd ? unitText(program) : autostartText(program);
    if (text.isEmpty()) {
        *error = QStringLiteral("the receiver's path can't be written into a start entry: %1").arg(program);
        return {};
    }
    const QString path = systemd ? configHome() + QStringLiteral("/systemd/user/vantle-notify.service")
                                 : configHome() + QStringLiteral("/autostart/vantle-notify.desktop");
    try {
        QDir().mkpath(QFileInfo(path).path());
        writeFileAtomically(path, text.toUtf8());
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return {};
    }
    if (systemd) {
        QProcess::execute(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("daemon-reload")});
        if (QProcess::execute(QStringLiteral("systemctl"),
                              {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
                               QStringLiteral("vantle-notify.service")})
            != 0) {
            *error = QStringLiteral("wrote %1, but systemctl --user couldn't enable it").arg(path);
            return {};
        }
    }
    return path;
}

} // namespace ReceiverInstall
