#include "servers/DaemonInstall.h"

#include "core/Errors.h"
#include "core/setup/InstallFolderCheck.h"
#include "core/ssh/SshSession.h"
#include "servers/CarriedUpload.h"

#include <QCoreApplication>

namespace {

QString installText(const char *text)
{
    return QCoreApplication::translate("DaemonInstall", text);
}

const QString scriptName = QStringLiteral("vantled-install");

CarriedUpload daemonUpload()
{
    return {scriptName,
            DaemonInstall::prepareScript(),
            DaemonInstall::finishScript(),
            QStringLiteral(".vantled-"),
            installText("The Vantle Daemon's folder couldn't be made on the server"),
            installText("The Vantle Daemon couldn't be put in place on the server"),
            installText("The Vantle Daemon didn't arrive intact on the server, so nothing was changed. Try again.")};
}

} // namespace

QByteArray DaemonInstall::prepareScript()
{
    // The program runs as the person: no folder on its way may be a link or open to other
    // accounts, or another account could put its own program there.
    return InstallFolderCheck::prepareScript(R"SH("${VANTLED_HOME:-$HOME/.vantled}")SH", "the Vantle Daemon");
}

QByteArray DaemonInstall::finishScript()
{
    return R"SH(tmp="$1"; want="$2"; size="$3"
dir="${VANTLED_HOME:-$HOME/.vantled}"
case "$tmp" in "$dir/bin/.vantled-"*.part) ;; *) echo "not an upload of the daemon" >&2; exit 2 ;; esac
got=$( { sha256sum -- "$tmp" || shasum -a 256 -- "$tmp" || openssl dgst -sha256 -r -- "$tmp"; } 2>/dev/null | sed -n '1s/^\([0-9a-fA-F]*\).*/\1/p')
n=$(wc -c < "$tmp" | tr -d ' ')
if [ "$got" != "$want" ] || [ "$n" != "$size" ]; then
  rm -f -- "$tmp"
  echo "the uploaded daemon is not the signed release" >&2
  exit 4
fi
chmod 755 -- "$tmp" && mv -f -- "$tmp" "$dir/bin/vantled" || { rm -f -- "$tmp"; exit 5; }
printf '%s\n' "$dir/bin/vantled"
)SH";
}

QByteArray DaemonInstall::restartScript()
{
    return R"SH(bin="${VANTLED_HOME:-$HOME/.vantled}/bin/vantled"
if command -v systemctl >/dev/null 2>&1 && systemctl --user cat vantled.service >/dev/null 2>&1; then
  systemctl --user restart vantled.service && exit 0
fi
"$bin" stop >/dev/null 2>&1
"$bin" start
)SH";
}

std::optional<QString> DaemonInstall::platformName(const QString &unameOutput)
{
    const QStringList words = unameOutput.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2 || words[0] != QLatin1String("Linux"))
        return std::nullopt;
    const QString machine = words[1];
    if (machine == QLatin1String("x86_64") || machine == QLatin1String("amd64"))
        return QStringLiteral("Linux x86_64");
    if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64"))
        return QStringLiteral("Linux aarch64");
    return QStringLiteral("Linux ") + machine;
}

QCoro::Task<std::optional<QString>> DaemonInstall::platform(std::shared_ptr<SshSession> session)
{
    const CommandResult result = co_await session->run(QStringLiteral("uname -sm"));
    if (!result.succeeded())
        co_return std::nullopt;
    co_return platformName(QString::fromUtf8(result.stdOut));
}

QCoro::Task<QString> DaemonInstall::upload(std::shared_ptr<SshSession> session, BundledDaemon::Release release)
{
    co_return co_await CarriedUpload::upload(session, daemonUpload(), std::move(release.binary), release.release);
}

QCoro::Task<void> DaemonInstall::restart(std::shared_ptr<SshSession> session)
{
    const CommandResult result = co_await session->run(CarriedUpload::scriptCommand(scriptName, restartScript()));
    if (!result.succeeded())
        throw CoreError::failed(CarriedUpload::failureText(installText("The Vantle Daemon didn't start on the server"), result));
}

QCoro::Task<DaemonRelease> DaemonInstall::install(std::shared_ptr<SshSession> session, QString folder)
{
    const auto name = co_await platform(session);
    if (!name)
        throw CoreError::failed(installText("Vantle carries no Vantle Daemon for this server's system."));
    BundledDaemon::Release release = BundledDaemon::load(*name, folder);
    const DaemonRelease installed = release.release;
    co_await upload(session, std::move(release));
    co_await restart(session);
    co_return installed;
}
