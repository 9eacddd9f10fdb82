/*
 * Builds the shell script that reads a server's state and turns its output back into a record. The
 * two halves share only the key names, so a key changed in one must change in the other. What the
 * script does not find it mostly leaves unprinted, and the record's field then keeps its default.
 * The agent lines follow the current agent table, so the script is built anew on each call.
 */
#include "core/setup/ServerProbe.h"

#include "core/setup/AgentPackages.h"
#include "core/ssh/RemoteScripts.h"

#include <QList>

// The first package manager found wins, so a server with both dnf and yum reports dnf.
// "sudo=password" says only that sudo did not run without asking. Free space is read at the
// nearest folder that exists, because df fails on a missing path: with /home/a/.vantled not made
// yet, it measures /home/a. The programs started with </dev/null cannot wait for an answer on the
// script's standard input or eat it.
QByteArray ServerProbe::script()
{
    // Read-only. Values are printed one per line; nothing from the server is run as code (the
    // os-release file is read with sed, not sourced).
    QByteArray script = R"SH(dir="${VANTLED_HOME:-$HOME/.vantled}"
osr() { sed -n "s/^$1=//p" /etc/os-release 2>/dev/null | head -n 1 | sed 's/^"//; s/"$//'; }
echo "kernel=$(uname -s 2>/dev/null)"
echo "machine=$(uname -m 2>/dev/null)"
echo "os_id=$(osr ID)"
echo "os_like=$(osr ID_LIKE)"
echo "os_name=$(osr PRETTY_NAME)"
echo "user=$(id -un 2>/dev/null)"
echo "uid=$(id -u 2>/dev/null)"
echo "home=$HOME"
echo "dir=$dir"
for pm in apt-get dnf yum pacman zypper apk; do
  if command -v "$pm" >/dev/null 2>&1; then echo "pm=$pm"; break; fi
done
for c in node npm git bwrap sudo systemctl loginctl sha256sum; do
  if command -v "$c" >/dev/null 2>&1; then echo "has=$c"; fi
done
if command -v sudo >/dev/null 2>&1; then
  if sudo -n true </dev/null >/dev/null 2>&1; then echo "sudo=nopasswd"; else echo "sudo=password"; fi
fi
if command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1; then
  echo "user_manager=1"
  if [ "$(systemctl --user is-enabled vantled.service 2>/dev/null)" = enabled ]; then echo "unit_enabled=1"; fi
fi
unit="${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user/vantled.service"
echo "unit_path=$unit"
if [ -f "$unit" ]; then echo "unit_file=1"; fi
if command -v loginctl >/dev/null 2>&1; then
  l=$(loginctl show-user "$(id -un)" -p Linger --value 2>/dev/null)
  [ -n "$l" ] && echo "linger=$l"
fi
if [ -f /.dockerenv ] || [ -f /run/.containerenv ] || grep -qa 'container=' /proc/1/environ 2>/dev/null; then echo "container=1"; fi
d="$dir"; while [ ! -d "$d" ] && [ "$d" != / ]; do d=$(dirname "$d"); done
echo "free_kib=$(df -Pk "$d" 2>/dev/null | awk 'NR==2 {print $4}')"
if [ -x "$dir/bin/vantled" ]; then
  echo "daemon_sha256=$(sha256sum "$dir/bin/vantled" 2>/dev/null | cut -d ' ' -f 1)"
  echo "daemon_version=$("$dir/bin/vantled" version </dev/null 2>/dev/null | sed -n 's/^vantled //p' | head -n 1)"
fi
agent() {
  m="$dir/agents/node_modules/$2/package.json"
  [ -f "$m" ] || return 0
  echo "agent=$1 $2@$(sed -n 's/.*"version" *: *"\([^"]*\)".*/\1/p' "$m" | head -n 1)"
}
)SH";
    // The agent programs, as npm put them in the shared prefix (by Set Up or by the daemon's own
    // updates): one line per agent found, with the version its package says.
    for (const AgentPackage &package : AgentPackages::all())
        script += "agent " + remote::shellQuote(package.id) + ' ' + remote::shellQuote(package.packageName()) + '\n';
    // Ends with status 0 whatever the last lookup returned; what is missing shows in the lines,
    // not in the status.
    script += "exit 0\n";
    return script;
}

ServerProbe ServerProbe::parse(const QByteArray &output)
{
    ServerProbe probe;
    for (const QByteArray &raw : output.split('\n')) {
        // Splits at the first "=", so a value may hold more of them. Lines with no "=" or nothing
        // before it, such as a login's greeting, are skipped, and unknown keys fall through the
        // chain below.
        const int eq = raw.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = raw.left(eq);
        const QString value = QString::fromUtf8(raw.mid(eq + 1)).trimmed();
        // A repeated key overwrites the earlier value, except "has" and "agent", which collect.
        // Empty values for lingering and for the daemon's hash and version are ignored, so these
        // stay none, meaning unknown.
        if (key == "kernel")
            probe.kernel = value;
        else if (key == "machine")
            probe.machine = value;
        else if (key == "os_id")
            probe.osID = value;
        else if (key == "os_like")
            probe.osLike = value;
        else if (key == "os_name")
            probe.osName = value;
        else if (key == "user")
            probe.user = value;
        else if (key == "uid")
            probe.root = value == QLatin1String("0");
        else if (key == "home")
            probe.home = value;
        else if (key == "dir")
            probe.daemonFolder = value;
        else if (key == "pm")
            probe.packageManager = value;
        else if (key == "has")
            probe.programs.insert(value);
        else if (key == "sudo")
            probe.sudo = value;
        else if (key == "user_manager")
            probe.userManager = value == QLatin1String("1");
        else if (key == "unit_enabled")
            probe.unitEnabled = value == QLatin1String("1");
        else if (key == "unit_path")
            probe.unitPath = value;
        else if (key == "unit_file")
            probe.unitFile = value == QLatin1String("1");
        else if (key == "linger" && !value.isEmpty())
            probe.linger = value == QLatin1String("yes");
        else if (key == "container")
            probe.container = value == QLatin1String("1");
        else if (key == "free_kib") {
            // When df gives nothing the value is empty and does not parse; the field then stays
            // none instead of claiming 0 KiB free.
            bool ok = false;
            const qint64 kib = value.toLongLong(&ok);
            if (ok)
                probe.freeKiB = kib;
        } else if (key == "daemon_sha256" && !value.isEmpty())
            probe.daemonSha256 = value;
        else if (key == "daemon_version" && !value.isEmpty())
            probe.daemonVersion = value;
        else if (key == "agent") {
            const int space = value.indexOf(QLatin1Char(' '));
            if (space > 0)
                probe.agents.insert(value.left(space), value.mid(space + 1));
        }
    }
    return probe;
}
