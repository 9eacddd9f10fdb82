#include "servers/DaemonInstall.h"

#include "core/Errors.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

QString installText(const char *text)
{
    return QCoreApplication::translate("DaemonInstall", text);
}

// `sh -c '<script>' vantled-install '<arg>'…`: the script and every argument single-quoted.
QString installScriptCommand(const QByteArray &script, const QStringList &args = {})
{
    QByteArray command = "sh -c " + remote::shellQuote(QString::fromUtf8(script)) + " vantled-install";
    for (const QString &arg : args)
        command += ' ' + remote::shellQuote(arg);
    return QString::fromUtf8(command);
}

QString installUnameCommand()
{
    return QStringLiteral("uname -sm");
}

QString installOutputLine(const QByteArray &output)
{
    return QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString installFailureText(const char *what, const CommandResult &result)
{
    const QString detail = QString::fromUtf8(result.stdErr).trimmed().left(400);
    return installText(what) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

// A temporary name beside the program that no one else picks.
QString uploadName(const QString &folder)
{
    return folder + QStringLiteral("/.vantled-") + QString::number(QRandomGenerator::system()->generate64(), 16)
        + QStringLiteral(".part");
}

QStringList finishArguments(const QString &part, const DaemonRelease &release)
{
    return {part, QString::fromLatin1(release.sha256.toHex()), QString::number(release.size)};
}

CoreError folderFailure(const CommandResult &result)
{
    return CoreError::failed(installFailureText("The Vantle Daemon's folder couldn't be made on the server", result));
}

CoreError finishFailure(const CommandResult &result)
{
    return CoreError::failed(installFailureText("The Vantle Daemon couldn't be put in place on the server", result));
}

CoreError notIntact()
{
    return CoreError::failed(installText("The Vantle Daemon didn't arrive intact on the server, so nothing was changed. Try again."));
}

CoreError startFailure(const CommandResult &result)
{
    return CoreError::failed(installFailureText("The Vantle Daemon didn't start on the server", result));
}

CoreError noPlatform()
{
    return CoreError::failed(installText("Vantle carries no Vantle Daemon for this server's system."));
}

bool installPathIsAbsolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

constexpr int installNotIntactStatus = 4;
constexpr qsizetype installPieceSize = 256 * 1024;

} // namespace

QByteArray DaemonInstall::prepareScript()
{
    // The program runs as the person: no folder on its way may be a link or open to other
    // accounts, or another account could put its own program there.
    return R"SH(dir="${VANTLED_HOME:-$HOME/.vantled}"
case "$dir" in /*) ;; *) echo "the daemon's folder is not an absolute path" >&2; exit 2 ;; esac
refuse() {
  if [ -L "$1" ]; then echo "$1 is a symbolic link; the daemon is installed only in a real folder" >&2; exit 6; fi
  [ -e "$1" ] || return 0
  if [ ! -d "$1" ] || [ ! -O "$1" ] || [ -n "$(find "$1" -prune \( -perm -0020 -o -perm -0002 \) -print)" ]; then
    echo "$1 is not a folder of this account alone; the daemon is installed only in one" >&2; exit 6
  fi
}
check() {
  refuse "$dir/bin"; refuse "$dir"
  p="${dir%/*}"
  while [ -n "$p" ] && [ "$p" != "$HOME" ]; do
    case "$p" in "$HOME"/*) refuse "$p"; p="${p%/*}" ;; *) break ;; esac
  done
}
check
mkdir -p -m 700 -- "$dir/bin" || exit 3
check
printf '%s\n' "$dir/bin"
)SH";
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
    const QString command = installUnameCommand();
    const CommandResult result = co_await session->run(command);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return platformName(QString::fromUtf8(result.stdOut));
}

QCoro::Task<QString> DaemonInstall::upload(std::shared_ptr<SshSession> session, BundledDaemon::Release release)
{
    const QString prepare = installScriptCommand(prepareScript());
    const CommandResult prepared = co_await session->run(prepare);
    const QString folder = installOutputLine(prepared.stdOut);
    if (!prepared.succeeded() || !installPathIsAbsolute(folder))
        throw folderFailure(prepared);

    const QString part = uploadName(folder);
    co_await sendPart(session, part, std::move(release.binary));

    const QString finish = installScriptCommand(finishScript(), finishArguments(part, release.release));
    const CommandResult finished = co_await session->run(finish);
    if (finished.exitStatus == installNotIntactStatus)
        throw notIntact();
    if (!finished.succeeded())
        throw finishFailure(finished);
    co_return installOutputLine(finished.stdOut);
}

QCoro::Task<void> DaemonInstall::sendPart(std::shared_ptr<SshSession> session, QString part, QByteArray bytes)
{
    std::shared_ptr<FileBrowser> files = co_await session->openFileBrowser();
    const int handle = co_await files->createNew(part, 0700);
    std::exception_ptr failure;
    try {
        QList<FileBrowser::Piece> pieces;
        for (qsizetype at = 0; at < bytes.size(); at += installPieceSize)
            pieces.append({quint64(at), bytes.mid(at, installPieceSize)});
        co_await files->write(handle, std::move(pieces));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await files->closeFile(handle);
    if (failure) {
        co_await files->removeQuietly(part);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> DaemonInstall::restart(std::shared_ptr<SshSession> session)
{
    const QString command = installScriptCommand(restartScript());
    const CommandResult result = co_await session->run(command);
    if (!result.succeeded())
        throw startFailure(result);
}

QCoro::Task<DaemonRelease> DaemonInstall::install(std::shared_ptr<SshSession> session, QString folder)
{
    const auto name = co_await platform(session);
    if (!name)
        throw noPlatform();
    BundledDaemon::Release release = BundledDaemon::load(*name, folder);
    const DaemonRelease installed = release.release;
    co_await upload(session, std::move(release));
    co_await restart(session);
    co_return installed;
}
