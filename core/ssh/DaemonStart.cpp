/*
 * Builds the shell script that starts an installed daemon when its status call fails, and reads
 * back what the script prints: a socket path or nothing.
 */
#include "core/ssh/DaemonStart.h"

namespace daemon_start {

QByteArray script()
{
    // The systemd branch waits up to 50 rounds of 0.2 s, about 10 seconds, for the socket. The
    // script exits 0 either way, so empty output is what tells that there is no socket.
    return R"SH(dir="${VANTLED_HOME:-$HOME/.vantled}"
sock="${VANTLED_SOCKET:-$HOME/.vantled/vantled.sock}"
p="$dir/bin/vantled"
if [ -x "$p" ] && ! "$p" status </dev/null >/dev/null 2>&1; then
  if command -v systemctl >/dev/null 2>&1 && [ "$(systemctl --user is-enabled vantled.service 2>/dev/null)" = enabled ]; then
    systemctl --user start vantled.service >/dev/null 2>&1
    i=0; while [ "$i" -lt 50 ] && ! [ -S "$sock" ]; do sleep 0.2; i=$((i + 1)); done
  else
    "$p" start </dev/null >/dev/null 2>&1
  fi
fi
if [ -S "$sock" ]; then printf '%s' "$sock"; fi
exit 0
)SH";
}

std::optional<QString> parsePath(const QByteArray &output)
{
    const QString path = QString::fromUtf8(output);
    if (path.isEmpty() || path.contains(QLatin1Char('\n')))
        return std::nullopt;
    return path;
}

} // namespace daemon_start
