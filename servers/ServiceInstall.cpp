#include "servers/ServiceInstall.h"

#include "core/Errors.h"
#include "core/ProgramPlaces.h"
#include "core/setup/InstallFolderCheck.h"
#include "core/ssh/SshSession.h"
#include "servers/CarriedUpload.h"
#include "servers/DaemonInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString serviceText(const char *text)
{
    return QCoreApplication::translate("ServiceInstall", text);
}

QString programName()
{
    return serviceText("account service");
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

const QString scriptName = QStringLiteral("vantle-service-install");

CarriedUpload serviceUpload()
{
    return {scriptName,
            ServiceInstall::prepareScript(),
            ServiceInstall::finishScript(),
            QStringLiteral(".vantle-service-"),
            serviceText("The account service's folder couldn't be made on the server"),
            serviceText("The account service couldn't be put in place on the server"),
            serviceText("The account service didn't arrive intact on the server, so nothing was changed. Try again.")};
}

CoreError noPlatform()
{
    return CoreError::failed(serviceText("Vantle carries no account service for this server's system."));
}

constexpr int portTakenStatus = 8;

// How it runs and its pin, from the start script's output; throws with the reason it did not start.
ServiceInstallResult startedService(const CommandResult &started, quint16 port)
{
    if (started.exitStatus == portTakenStatus)
        throw CoreError::portTaken(port,
                                   serviceText("Port %1 on the server is in use by another program, so the account "
                                               "service wasn't started. Stop that program and set up again.")
                                       .arg(port));
    const QStringList lines = QString::fromUtf8(started.stdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString pin = lines.value(1).trimmed();
    const QByteArray digest = QByteArray::fromHex(pin.mid(7).toLatin1());
    if (!started.succeeded() || !pin.startsWith(QLatin1String("sha256:")) || digest.size() != 32 || pin.size() != 7 + 64)
        throw CoreError::failed(
            CarriedUpload::failureText(serviceText("The account service didn't start on the server"), started));
    ServiceInstallResult result;
    result.port = port;
    result.pin = pin.toLatin1();
    result.systemd = lines.value(0).trimmed() == QLatin1String("systemd");
    return result;
}

} // namespace

namespace CarriedService {

QString mainFolder()
{
    const QString folder = ProgramPlaces::carried(QStringLiteral("vantle-service"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

Release load(const QString &platform, const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw UserError(serviceText("This build of Vantle doesn't include the account service (vantle-service)."));
    const QDir dir(folder);
    const auto missing = [](const QString &name) {
        return UserError(serviceText("This build of Vantle is missing %1.").arg(name));
    };
    const auto manifest = readWhole(dir.filePath(QStringLiteral("manifest.json")));
    if (!manifest)
        throw missing(QStringLiteral("manifest.json"));
    const auto signature = readWhole(dir.filePath(QStringLiteral("manifest.json.sig")));
    if (!signature)
        throw missing(QStringLiteral("manifest.json.sig"));
    const DaemonRelease release = verifyCarriedRelease(*manifest, QString::fromUtf8(*signature).trimmed(), platform,
                                                       programName());
    // The daemon's releases are signed by the same key: only the service's may go in its place.
    if (!release.file.startsWith(QLatin1String("vantle-service-")))
        throw UserError(serviceText("The account service's release manifest names another program."));
    const QString packedName = release.file + QStringLiteral(".zst");
    const auto packed = readWhole(dir.filePath(packedName));
    if (!packed)
        throw missing(packedName);
    QByteArray binary;
    try {
        binary = unpackZstd(*packed, release.size);
    } catch (const CoreError &) {
        throw UserError(serviceText("This build of Vantle has a damaged copy of %1.").arg(release.file));
    }
    if (binary.size() != release.size || daemonReleaseDigest(binary) != release.sha256)
        throw UserError(serviceText("The carried account service doesn't match its signed release."));
    return Release{release, std::move(binary)};
}

} // namespace CarriedService

QByteArray ServiceInstall::prepareScript()
{
    // The program runs as the person: no folder on its way may be a link or open to other
    // accounts, or another account could put its own program there.
    return InstallFolderCheck::prepareScript(R"SH("$HOME/.local/share/vantle-service")SH", "the account service");
}

QByteArray ServiceInstall::finishScript()
{
    return R"SH(tmp="$1"; want="$2"; size="$3"
dir="$HOME/.local/share/vantle-service"
case "$tmp" in "$dir/bin/.vantle-service-"*.part) ;; *) echo "not an upload of the service" >&2; exit 2 ;; esac
got=$( { sha256sum -- "$tmp" || shasum -a 256 -- "$tmp" || openssl dgst -sha256 -r -- "$tmp"; } 2>/dev/null | sed -n '1s/^\([0-9a-fA-F]*\).*/\1/p')
n=$(wc -c < "$tmp" | tr -d ' ')
if [ "$got" != "$want" ] || [ "$n" != "$size" ]; then
  rm -f -- "$tmp"
  echo "the uploaded service is not the signed release" >&2
  exit 4
fi
chmod 755 -- "$tmp" && mv -f -- "$tmp" "$dir/bin/vantle-service" || { rm -f -- "$tmp"; exit 5; }
printf '%s\n' "$dir/bin/vantle-service"
)SH";
}

QByteArray ServiceInstall::startScript()
{
    // Prints how it runs ("systemd" or "process") and the pin. Exit 8: the port is taken by
    // another program; 7: the service did not start (its last words on standard error).
    return R"SH(port="$1"; address="$2"
dir="$HOME/.local/share/vantle-service"; bin="$dir/bin/vantle-service"; unit=vantle-service.service
case "$port" in ''|*[!0-9]*) echo "the port is not a number" >&2; exit 2 ;; esac
case "$address" in 127.0.0.1|0.0.0.0) ;; *) echo "the address is neither the loopback nor every address" >&2; exit 2 ;; esac
hex=$(printf '%04X' "$port")
listening() { cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | grep -Eq "^ *[0-9]+: [0-9A-F]+:$hex [0-9A-F]+:[0-9A-F]+ 0A "; }
user_systemd() { command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1; }
# A copy already running (the unit, or an earlier process of this program, also one whose
# program was replaced since) is stopped first.
if user_systemd && systemctl --user cat "$unit" >/dev/null 2>&1; then systemctl --user stop "$unit" 2>/dev/null; fi
old=
for p in /proc/[0-9]*; do
  exe=$(readlink "$p/exe" 2>/dev/null) || continue
  if [ "$exe" = "$bin" ] || [ "$exe" = "$bin (deleted)" ]; then old="$old ${p#/proc/}"; fi
done
if [ -n "$old" ]; then
  kill $old 2>/dev/null
  i=0
  while [ $i -lt 50 ] && kill -0 $old 2>/dev/null; do sleep 0.1; i=$((i+1)); done
  kill -9 $old 2>/dev/null
  i=0
  while [ $i -lt 20 ] && kill -0 $old 2>/dev/null; do sleep 0.1; i=$((i+1)); done
fi
if listening; then
  echo "port $port on the server is already in use by another program" >&2
  exit 8
fi
if user_systemd; then
  how=systemd
  "$bin" install-service --user --data "$dir" --address "$address" --port "$port" >/dev/null || exit 9
  { systemctl --user daemon-reload && systemctl --user enable "$unit" && systemctl --user restart "$unit"; } >/dev/null 2>&1 || {
    echo "systemctl --user could not start $unit" >&2; exit 7; }
else
  how=process
  nohup "$bin" serve --data "$dir" --address "$address" --port "$port" >"$dir/service.log" 2>&1 </dev/null &
  pid=$!
  printf '%s\n' "$pid" >"$dir/service.pid"
fi
i=0
until listening; do
  # It ended: another program that bound the port since the look above (or holds it without
  # listening, as a connection's own port) is said as such.
  if [ "$how" = process ] && ! kill -0 "$pid" 2>/dev/null; then
    if listening || tail -n 3 "$dir/service.log" | grep -q 'Address already in use'; then
      echo "port $port on the server is already in use by another program" >&2; exit 8
    fi
    tail -n 3 "$dir/service.log" >&2; exit 7
  fi
  if [ "$how" = systemd ] && systemctl --user is-failed --quiet "$unit"; then
    if listening; then echo "port $port on the server is already in use by another program" >&2; exit 8; fi
    journalctl --user -u "$unit" -n 3 -o cat --no-pager >&2 2>/dev/null; exit 7
  fi
  i=$((i+1))
  if [ $i -ge 150 ]; then echo "it was not listening on port $port after 15 seconds" >&2; exit 7; fi
  sleep 0.1
done
# How it was started, to start it again so (the values are checked above).
if (umask 077 && printf 'how=%s\naddress=%s\nport=%s\n' "$how" "$address" "$port" >"$dir/serve.conf.new"); then
  mv -f "$dir/serve.conf.new" "$dir/serve.conf"
fi
printf '%s\n' "$how"
"$bin" show-pin --data "$dir" || exit 7
)SH";
}

QByteArray ServiceInstall::lookScript()
{
    // Read-only: whether the program is there, how it was last started, whether it runs (a
    // process of this program, also one whose program was replaced since).
    return R"SH(dir="$HOME/.local/share/vantle-service"; bin="$dir/bin/vantle-service"
[ -x "$bin" ] || exit 0
echo installed=1
if [ -f "$dir/serve.conf" ]; then grep -E '^(how|address|port)=' "$dir/serve.conf" | head -n 3; fi
for p in /proc/[0-9]*; do
  exe=$(readlink "$p/exe" 2>/dev/null) || continue
  if [ "$exe" = "$bin" ] || [ "$exe" = "$bin (deleted)" ]; then echo running=1; break; fi
done
exit 0
)SH";
}

std::optional<InstalledService> ServiceInstall::looked(const QByteArray &output)
{
    std::optional<InstalledService> found;
    std::optional<quint16> port;
    std::optional<ServiceListen> listen;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == "installed" && value == "1")
            found.emplace();
        else if (!found)
            continue;
        else if (key == "running")
            found->running = value == "1";
        else if (key == "how")
            found->systemd = value == "systemd";
        else if (key == "address" && (value == "127.0.0.1" || value == "0.0.0.0"))
            listen = value == "0.0.0.0" ? ServiceListen::everyAddress : ServiceListen::loopback;
        else if (key == "port") {
            bool ok = false;
            const uint number = value.toUInt(&ok);
            if (ok && number > 0 && number <= 65535 && value.size() <= 5)
                port = quint16(number);
        }
    }
    if (found) {
        found->kept = port && listen;
        found->port = found->kept ? *port : defaultPort;
        found->listen = found->kept ? *listen : ServiceListen::loopback;
    }
    return found;
}

QCoro::Task<std::optional<InstalledService>> ServiceInstall::look(std::shared_ptr<SshSession> session)
{
    const CommandResult result = co_await session->run(
        CarriedUpload::scriptCommand(QStringLiteral("vantle-service-look"), lookScript()));
    if (!result.succeeded())
        throw CoreError::failed(CarriedUpload::failureText(
            serviceText("Vantle couldn't tell whether the account service runs on the server"), result));
    co_return looked(result.stdOut);
}

QCoro::Task<QString> ServiceInstall::upload(std::shared_ptr<SshSession> session, CarriedService::Release release)
{
    co_return co_await CarriedUpload::upload(session, serviceUpload(), std::move(release.binary), release.release);
}

QCoro::Task<ServiceInstall::Result> ServiceInstall::start(std::shared_ptr<SshSession> session, quint16 port, Listen listen)
{
    const QString address = listen == Listen::everyAddress ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1");
    const QString command = CarriedUpload::scriptCommand(scriptName, startScript(), {QString::number(port), address});
    const CommandResult started = co_await session->run(command);
    Result result = startedService(started, port);
    result.listen = listen;
    co_return result;
}

QCoro::Task<ServiceInstall::Result> ServiceInstall::install(std::shared_ptr<SshSession> session, quint16 port, QString folder,
                                                            Listen listen, int alsoTry)
{
    const auto platform = co_await DaemonInstall::platform(session);
    if (!platform)
        throw noPlatform();
    CarriedService::Release release = CarriedService::load(*platform, folder);
    const DaemonRelease carried = release.release;
    co_await upload(session, std::move(release));
    // A port another program holds gives way to the next ones, as a person would choose another.
    const int last = std::min(int(port) + std::max(alsoTry, 0), 65535);
    Result result;
    for (int tried = port;; ++tried) {
        bool taken = false;
        try {
            result = co_await start(session, quint16(tried), listen);
        } catch (const CoreError &error) {
            if (error.kind() != CoreError::Kind::portTaken || tried >= last)
                throw;
            taken = true;
        }
        if (!taken)
            break;
    }
    result.release = carried;
    co_return result;
}
