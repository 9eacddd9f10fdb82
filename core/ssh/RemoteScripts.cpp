/*
 * Builds shell commands and scripts for a server and reads what they print. It runs nothing
 * itself; a script and its parser agree only on a text format: `key=value` lines for the identity,
 * NUL-ended records with a fixed count of fields for administrator listings, `#` sections for
 * accounts, tab-marked lines for the removal. A change to one side needs the same change on the
 * other. Parsers pass over lines they can't read instead of failing.
 */
#include "core/ssh/RemoteScripts.h"

#include "core/ssh/RemoteNames.h"

#include <QHash>

#include <algorithm>
#include <QRegularExpression>
#include <QStringList>

namespace remote {
namespace {
// Each line splits at its first `=`, so `a=b=c` gives `b=c` for `a`. A key with nothing after the
// `=` is still stored: `contains` is true for it, though its value is empty.
QHash<QString, QString> keyValues(const QByteArray &output)
{
    QHash<QString, QString> values;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        if (!values.contains(key)) // the first answer for a key counts
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

// An os-release value: quotes removed and their escapes read.
QString osReleaseValue(QString value)
{
    // The length check is for a lone quote, which both starts and ends with itself and would be
    // cut to nothing.
    if (value.size() >= 2
        && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
        const bool doubleQuoted = value.startsWith(QLatin1Char('"'));
        value = value.mid(1, value.size() - 2);
        // Backslashes are escapes only between double quotes: `"a\"b"` becomes `a"b`, while a
        // single-quoted value keeps them.
        if (doubleQuoted) {
            QString out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                out += value[i];
            }
            value = out;
        }
    }
    return value.trimmed();
}

std::optional<QString> nonEmpty(const QString &value)
{
    if (value.trimmed().isEmpty())
        return std::nullopt;
    return value.trimmed();
}

bool meaningfulModel(const QString &model)
{
    static const QStringList placeholders = {QStringLiteral("to be filled by o.e.m."), QStringLiteral("system product name"),
                                             QStringLiteral("default string"), QStringLiteral("not specified"),
                                             QStringLiteral("none")};
    const QString lower = model.trimmed().toLower();
    return !lower.isEmpty() && !placeholders.contains(lower);
}

// The fields are searched as one lowercase text and the first matching row wins: a machine naming
// both OpenStack and OVH is `openstack`, since that row comes first.
std::optional<QString> cloudOf(const QHash<QString, QString> &v)
{
    const QString all = (v.value(QStringLiteral("dmi_sys_vendor")) + QLatin1Char(' ') + v.value(QStringLiteral("dmi_bios_vendor"))
                         + QLatin1Char(' ') + v.value(QStringLiteral("dmi_product_name")) + QLatin1Char(' ')
                         + v.value(QStringLiteral("dmi_product_version")) + QLatin1Char(' ')
                         + v.value(QStringLiteral("dmi_chassis_vendor")))
                            .toLower();
    static const std::pair<const char *, const char *> table[] = {
        {"amazon ec2", "aws"},
        {"amazon", "aws"},
        {"google", "gcp"},
        {"hetzner", "hetzner"},
        {"digitalocean", "digitalocean"},
        {"linode", "linode"},
        {"akamai", "linode"},
        {"vultr", "vultr"},
        {"scaleway", "scaleway"},
        {"alibaba cloud", "alibaba"},
        {"tencent cloud", "tencent"},
        {"oraclecloud", "oracle"},
        {"openstack", "openstack"},
        {"ovh", "ovh"},
    };
    for (const auto &[needle, name] : table)
        if (all.contains(QLatin1String(needle)))
            return QString::fromLatin1(name);
    // The vendor name alone is also in Microsoft's physical computers, so the fields must say
    // `virtual machine` too.
    if (all.contains(QLatin1String("microsoft corporation")) && all.contains(QLatin1String("virtual machine")))
        return QStringLiteral("azure");
    return std::nullopt;
}

// The server's own detection is believed when it names something. When it says `none` or gave no
// answer, the firmware's product and vendor names decide, by substring.
bool looksVirtual(const QHash<QString, QString> &v)
{
    const QString vm = v.value(QStringLiteral("virt_vm"));
    if (!vm.isEmpty() && vm != QLatin1String("none"))
        return true;
    const QString dmi =
        (v.value(QStringLiteral("dmi_product_name")) + QLatin1Char(' ') + v.value(QStringLiteral("dmi_sys_vendor"))).toLower();
    static const char *const hints[] = {"qemu",
                                        "kvm",
                                        "vmware",
                                        "virtualbox",
                                        "xen",
                                        "hvm domu",
                                        "virtual machine",
                                        "bochs",
                                        "parallels",
                                        "google compute engine",
                                        "droplet",
                                        "amazon ec2",
                                        "openstack",
                                        "standard pc"};
    for (const char *hint : hints)
        if (dmi.contains(QLatin1String(hint)))
            return true;
    return false;
}

// The last three keys count by presence alone, because the script prints them only when their test
// succeeds; `virt_container` is printed whenever the tool exists.
bool looksContained(const QHash<QString, QString> &v)
{
    const QString c = v.value(QStringLiteral("virt_container"));
    return (!c.isEmpty() && c != QLatin1String("none")) || v.contains(QStringLiteral("container_file"))
        || v.contains(QStringLiteral("container_env")) || v.contains(QStringLiteral("container_cgroup"));
}
} // namespace

// Between single quotes only the quote itself is special to a POSIX shell, so each one closes the
// word, adds an escaped quote and opens it again: `it's` becomes `'it'\''s'`. An empty word gives
// `''`, still an argument.
QByteArray shellQuote(const QString &word)
{
    QByteArray out = "'";
    for (const char c : remote_names::toBytes(word)) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

// Each probe prints through `v`. Lines of the first readable os-release get the prefix `os_`, so
// `ID=debian` arrives as `os_ID=debian` and can't collide with the probes' own keys. The
// device-tree model ends in a NUL, which `tr` removes. For a repeated key the earlier probe wins,
// since `keyValues` keeps the first: a server matching both the `synology` and the `qnap` test is
// `synology`. The last line makes the status 0 whatever the probes met.
QByteArray identityScript()
{
    return R"SH(PATH="$PATH:/usr/sbin:/sbin:/usr/local/sbin"
v() { printf '%s=%s\n' "$1" "$2"; }
v uname_s "$(uname -s 2>/dev/null)"
v uname_m "$(uname -m 2>/dev/null)"
for f in /etc/os-release /usr/lib/os-release; do
  if [ -r "$f" ]; then sed -n 's/^\([A-Z_][A-Z0-9_]*\)=/os_\1=/p' "$f"; break; fi
done
if [ -r /proc/device-tree/model ]; then v model "$(tr -d '\000' < /proc/device-tree/model)"; fi
for f in product_name sys_vendor bios_vendor product_version chassis_vendor; do
  if [ -r "/sys/class/dmi/id/$f" ]; then v "dmi_$f" "$(cat "/sys/class/dmi/id/$f" 2>/dev/null)"; fi
done
if command -v systemd-detect-virt >/dev/null 2>&1; then
  v virt_vm "$(systemd-detect-virt --vm 2>/dev/null)"
  v virt_container "$(systemd-detect-virt --container 2>/dev/null)"
fi
if [ -f /.dockerenv ]; then v container_file docker; fi
if [ -f /run/.containerenv ]; then v container_file podman; fi
if [ -n "${container:-}" ]; then v container_env "$container"; fi
if [ -r /proc/1/cgroup ] && grep -q -E '/(docker|lxc|kubepods|containerd|libpod)' /proc/1/cgroup 2>/dev/null; then v container_cgroup 1; fi
if [ "$(uname -s 2>/dev/null)" = Darwin ]; then
  v mac_model "$(sysctl -n hw.model 2>/dev/null)"
  v mac_version "$(sw_vers -productVersion 2>/dev/null)"
fi
if [ -r /etc/synoinfo.conf ]; then v nas synology; fi
if [ -r /etc/config/uLinux.conf ]; then v nas qnap; fi
if [ -r /etc/unraid-version ]; then v nas unraid; fi
if [ -d /etc/openmediavault ]; then v nas openmediavault; fi
if [ -r /etc/version ] && grep -q -i -E 'truenas|freenas' /etc/version 2>/dev/null; then v nas truenas; fi
if [ -r /etc/openwrt_release ]; then v router openwrt; fi
if [ -r /etc/platform ] && grep -q -i pfsense /etc/platform 2>/dev/null; then v router pfsense; fi
if [ -x /usr/local/sbin/opnsense-version ]; then v router opnsense; fi
exit 0
)SH";
}

// The order of the cases matters: each one returns, and a later one may fit the same system. What
// is read before them (arch, distro, names, model, cloud) serves every kind, and a case then
// replaces it or fills its gaps.
ServerIdentity parseIdentity(const QByteArray &output)
{
    const auto v = keyValues(output);
    ServerIdentity id;
    const QString system = v.value(QStringLiteral("uname_s"));
    id.arch = nonEmpty(v.value(QStringLiteral("uname_m")));
    id.distro = nonEmpty(osReleaseValue(v.value(QStringLiteral("os_ID"))).toLower());
    id.shortName = nonEmpty(osReleaseValue(v.value(QStringLiteral("os_NAME"))));
    id.name = nonEmpty(osReleaseValue(v.value(QStringLiteral("os_PRETTY_NAME"))));
    if (!id.name)
        id.name = id.shortName;
    const QString like = osReleaseValue(v.value(QStringLiteral("os_ID_LIKE")));
    id.distroLike = like.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString deviceModel = v.value(QStringLiteral("model"));
    const QString dmiModel = v.value(QStringLiteral("dmi_product_name"));
    if (meaningfulModel(deviceModel))
        id.model = deviceModel.trimmed();
    else if (meaningfulModel(dmiModel))
        id.model = dmiModel.trimmed();
    id.cloud = cloudOf(v);

    if (system == QLatin1String("Darwin")) {
        id.kind = ServerIdentity::Kind::mac;
        id.model = nonEmpty(v.value(QStringLiteral("mac_model")));
        id.shortName = QStringLiteral("macOS");
        const QString version = v.value(QStringLiteral("mac_version"));
        id.name = version.isEmpty() ? QStringLiteral("macOS") : QStringLiteral("macOS ") + version;
        id.distro = QStringLiteral("macos");
        if (id.arch == QLatin1String("arm64"))
            id.arch = QStringLiteral("arm64");
        return id;
    }
    if (system.contains(QLatin1String("MINGW")) || system.contains(QLatin1String("MSYS"))
        || system.contains(QLatin1String("CYGWIN")) || system == QLatin1String("Windows_NT")) {
        id.kind = ServerIdentity::Kind::windows;
        return id;
    }
    // Must come before the BSD and Linux cases: pfSense and OPNsense report `FreeBSD` from
    // `uname`, and OpenWrt reports `Linux`. An ID from os-release stays the distro; the router key
    // only fills a gap.
    if (v.contains(QStringLiteral("router")) || id.distro == QLatin1String("openwrt")) {
        id.kind = ServerIdentity::Kind::router;
        if (!id.distro)
            id.distro = v.value(QStringLiteral("router"));
        return id;
    }
    if (v.contains(QStringLiteral("nas"))) {
        id.kind = ServerIdentity::Kind::nas;
        if (!id.distro)
            id.distro = v.value(QStringLiteral("nas"));
        return id;
    }
    if (system.contains(QLatin1String("BSD")) || system == QLatin1String("DragonFly")) {
        id.kind = ServerIdentity::Kind::bsd;
        if (!id.distro)
            id.distro = system.toLower();
        if (!id.name)
            id.name = system;
        return id;
    }
    if (system == QLatin1String("Linux")) {
        // Checked first because a container sees its host's hardware files: one on a Raspberry Pi
        // or in a virtual machine would otherwise take the host's kind.
        if (looksContained(v))
            id.kind = ServerIdentity::Kind::container;
        else if (deviceModel.contains(QLatin1String("Raspberry Pi")))
            id.kind = ServerIdentity::Kind::raspberryPi;
        else if (looksVirtual(v))
            id.kind = ServerIdentity::Kind::virtualMachine;
        else
            id.kind = ServerIdentity::Kind::linux;
        return id;
    }
    id.kind = ServerIdentity::Kind::other;
    if (!id.name && !system.isEmpty())
        id.name = system;
    return id;
}

// The lines may come in any order, and the last one holding `Windows` becomes the name. Processor
// names turn into those `uname -m` gives elsewhere, `AMD64` into `x86_64`; without such a line
// `arch` stays unset.
ServerIdentity windowsIdentity(const QByteArray &verOutput)
{
    ServerIdentity id;
    id.kind = ServerIdentity::Kind::windows;
    id.distro = QStringLiteral("windows");
    id.shortName = QStringLiteral("Windows");
    QString arch;
    for (const QByteArray &raw : verOutput.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.contains(QLatin1String("Windows")))
            id.name = line;
        else if (line == QLatin1String("AMD64"))
            arch = QStringLiteral("x86_64");
        else if (line == QLatin1String("ARM64"))
            arch = QStringLiteral("arm64");
        else if (line == QLatin1String("x86"))
            arch = QStringLiteral("i686");
    }
    if (!arch.isEmpty())
        id.arch = arch;
    return id;
}

// Prints the socket's path, or nothing when no socket is there. The status is 0 both ways, so only
// the output answers.
QByteArray findDaemonScript()
{
    return R"SH(p="${VANTLED_SOCKET:-$HOME/.vantled/vantled.sock}"
if [ -S "$p" ]; then printf '%s' "$p"; fi
exit 0
)SH";
}

namespace {
// `LC_ALL=C` keeps sudo's messages in English, because `classifySudo` searches them for English
// words. `--` ends sudo's options before the command begins.
QByteArray sudoPrefix(bool withPassword)
{
    // -S: the password comes on standard input; -p '': no prompt text mixed into the output.
    // -n: never wait for a password that will not come.
    return withPassword ? QByteArray("env LC_ALL=C sudo -S -p '' -- ") : QByteArray("env LC_ALL=C sudo -n -- ");
}
} // namespace

// Where the server has no `timeout`, the file is read without a limit. `limitSeconds` is tested
// for presence, not value: 0 still adds `timeout 0`, which to GNU timeout means no limit.
QByteArray adminReadCommand(const QString &path, bool withPassword, std::optional<int> limitSeconds)
{
    // Only a file is read: a pipe would hold the read (and the administrator's shell) until
    // something writes to it, a device could go on for ever. The path is the script's argument.
    const QByteArray cat = limitSeconds ? "if command -v timeout >/dev/null 2>&1; then exec timeout "
            + QByteArray::number(*limitSeconds) + " cat -- \"$1\"; fi; exec cat -- \"$1\""
                                        : QByteArray("exec cat -- \"$1\"");
    // `exec` replaces the shell with `cat`, so the part after the first `fi` runs only for a path
    // that isn't a regular file, and ends with status 1.
    const QByteArray script = "if [ -f \"$1\" ]; then " + cat
        + "; fi; "
          "if [ -e \"$1\" ]; then echo \"it isn't a file (it is a pipe, a socket, a device or a folder)\" >&2; "
          "else echo \"$1: No such file or directory\" >&2; fi; exit 1";
    // The word `sh` after the script becomes its `$0`, which makes the path `$1`; the path is
    // never part of the script's text.
    return sudoPrefix(withPassword) + "sh -c " + shellQuote(QString::fromLatin1(script)) + " sh " + shellQuote(path);
}

// find reads a start that begins with `-` as an option or a test, so a relative path gets `./`:
// `-name` becomes `./-name`.
QString findStart(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("./") + path;
}

// Prints the seven fields `parseAdminListing` counts on, then the name, last because it may hold
// spaces: type, type with links followed, size, octal mode, uid, gid, modification time. One
// record is `f f 1204 644 1000 1000 1700000000.5 my notes.txt`. `-H` follows a link given as the
// path itself, but none inside. `-printf` needs GNU find.
QByteArray adminListCommand(const QString &path, bool withPassword)
{
    // One record per entry, ended by a NUL: no name (newlines and all) can run into the next.
    return sudoPrefix(withPassword) + "find -H " + shellQuote(findStart(path))
        + " -mindepth 1 -maxdepth 1 -printf '%y %Y %s %m %U %G %T@ %f\\0'";
}

// Three fields come before the path, as `parseAdminTree` expects: `d 4096 755 a/b` is a folder two
// levels below the start.
QByteArray adminTreeCommand(const QString &path, bool withPassword)
{
    // The item itself comes first, with an empty relative path: a link named here is followed, so
    // it is what the link leads to.
    return sudoPrefix(withPassword) + "find -H " + shellQuote(findStart(path)) + " -printf '%y %s %m %P\\0'";
}

// `--` keeps an owner or path that begins with `-` from being read as an option. `ownerGroup` is
// one word in chown's own form, such as `www-data:www-data`.
QByteArray adminChownCommand(const QString &path, const QString &ownerGroup, bool recursive, bool withPassword)
{
    return sudoPrefix(withPassword) + "chown " + (recursive ? "-R " : "") + "-- " + shellQuote(ownerGroup) + ' '
        + shellQuote(path);
}

// The start counts too: a folder holding two files gives 3. `wc -c` counts the x's, not the names,
// so a newline in a name adds nothing. Errors are dropped, so the contents of a folder that can't
// be opened are silently missing.
QByteArray itemCountCommand(const QString &path)
{
    // One "x" per item, whatever its name holds; the path is the script's first argument.
    return "sh -c "
        + shellQuote(QStringLiteral("find -H \"$1\" -exec sh -c 'for f; do printf x; done' sh {} + 2>/dev/null | wc -c")) + " sh "
        + shellQuote(findStart(path));
}

namespace {
bool safeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

// The first `count` space-separated fields of a record and the rest after them.
std::optional<std::pair<QList<QByteArray>, QByteArray>> fields(const QByteArray &record, int count)
{
    // The rest keeps its spaces: with `count` 3, `d 4096 755 my dir` gives `d`, `4096`, `755` and
    // `my dir`. Too few spaces give nothing, which also drops the empty piece after the last NUL.
    QList<QByteArray> taken;
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype space = record.indexOf(' ', at);
        if (space < 0)
            return std::nullopt;
        taken.append(record.mid(at, space - at));
        at = space + 1;
    }
    return std::make_pair(taken, record.mid(at));
}

std::optional<quint32> octal(const QByteArray &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 8);
    // Only permission, set-id and sticky bits stay: `100644` becomes 0644.
    return ok ? std::optional<quint32>(value & 07777) : std::nullopt;
}

std::optional<quint32> number(const QByteArray &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}
} // namespace

QList<FileEntry> parseAdminListing(const QString &folder, const QByteArray &data)
{
    QList<FileEntry> entries;
    for (const QByteArray &record : data.split('\0')) {
        const auto parts = fields(record, 7);
        if (!parts)
            continue;
        const auto &[f, rest] = *parts;
        const QString name = remote_names::fromBytes(rest);
        if (!safeName(name))
            continue;
        FileEntry entry;
        entry.name = name;
        entry.path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
        const char type = f[0].isEmpty() ? '?' : f[0][0];
        entry.kind = type == 'd' ? FileEntry::Kind::folder
            : type == 'l'        ? FileEntry::Kind::link
            : type == 'f'        ? FileEntry::Kind::file
                                 : FileEntry::Kind::other;
        entry.isFolder = type == 'd' || (type == 'l' && f[1] == "d");
        entry.size = f[2].toULongLong();
        entry.mode = octal(f[3]);
        entry.uid = number(f[4]);
        entry.gid = number(f[5]);
        bool ok = false;
        const double seconds = f[6].toDouble(&ok);
        // A time before 1970 is negative and doesn't fit the unsigned value, so `modified` stays
        // unset. Fractions are cut off.
        if (ok && seconds >= 0)
            entry.modified = quint64(seconds);
        entries.append(entry);
    }
    return entries;
}

QList<AdminTreeItem> parseAdminTree(const QByteArray &data)
{
    QList<AdminTreeItem> items;
    for (const QByteArray &record : data.split('\0')) {
        const auto parts = fields(record, 3);
        if (!parts)
            continue;
        const auto &[f, rest] = *parts;
        // find reports links inside the tree as `l`, so they are dropped here along with pipes,
        // sockets and devices.
        if (f[0] != "d" && f[0] != "f")
            continue;
        const QString relative = remote_names::fromBytes(rest);
        // The start has an empty path and must be the first item taken. A later empty path goes on
        // to the check below, which refuses its one empty piece.
        if (relative.isEmpty() && items.isEmpty()) {
            items.append(AdminTreeItem{f[0] == "d", f[1].toULongLong(), octal(f[2]), relative});
            continue;
        }
        const QStringList pieces = relative.split(QLatin1Char('/'));
        if (std::any_of(pieces.begin(), pieces.end(), [](const QString &piece) { return !safeName(piece); }))
            continue;
        items.append(AdminTreeItem{f[0] == "d", f[1].toULongLong(), octal(f[2]), relative});
    }
    return items;
}

AdminFileRead classifySudo(const CommandResult &result, bool passwordGiven)
{
    if (result.exitStatus == 0)
        return AdminFileRead::ofBytes(result.stdOut);
    const QString text = QString::fromUtf8(result.stdErr).trimmed();
    const QString lower = text.toLower();
    const auto has = [&](const char *needle) { return lower.contains(QLatin1String(needle)); };
    // A shell says `not found`, `env` says `No such file or directory`. Status 127 is required
    // too, because `adminReadCommand` prints the second wording for a missing path, with status 1.
    if (result.exitStatus == 127 && has("sudo") && (has("not found") || has("no such file")))
        return AdminFileRead::of(AdminFileRead::Kind::noSudo);
    // The same words mean a refused password when one was given, and a needed one when `sudo -n`
    // ran without.
    if (has("incorrect password") || has("sorry, try again") || has("no password was provided") || has("a password is required"))
        return AdminFileRead::of(passwordGiven ? AdminFileRead::Kind::passwordRefused : AdminFileRead::Kind::passwordNeeded);
    if (has("not in the sudoers") || has("is not allowed to") || has("may not run sudo") || has("not allowed to execute"))
        return AdminFileRead::of(AdminFileRead::Kind::notAllowed);
    if (has("a terminal is required") || has("must have a tty") || has("no tty present"))
        return AdminFileRead::of(AdminFileRead::Kind::terminalRequired);
    return AdminFileRead::ofText(text);
}

// getent also knows accounts from directory services, which the files don't list; a file is read
// when getent is missing or fails. Each `#` line names the section for the lines after it.
QByteArray accountsScript()
{
    return R"SH(echo '#passwd'
getent passwd 2>/dev/null || cat /etc/passwd 2>/dev/null
echo '#group'
getent group 2>/dev/null || cat /etc/group 2>/dev/null
echo '#uid'
id -u 2>/dev/null
echo '#gids'
id -G 2>/dev/null
exit 0
)SH";
}

ServerAccounts parseAccounts(const QByteArray &output)
{
    ServerAccounts accounts;
    QString section;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            section = line.mid(1);
            continue;
        }
        if (line.isEmpty())
            continue;
        if (section == QLatin1String("passwd") || section == QLatin1String("group")) {
            const QStringList fields = line.split(QLatin1Char(':'));
            bool ok = false;
            // Both files have the ID third, as in `www-data:x:33`. `ok` stays false for a shorter
            // line, so the 0 used there never passes for root's ID.
            const quint32 id = fields.size() >= 3 ? fields[2].toUInt(&ok) : 0;
            if (!ok || fields[0].isEmpty())
                continue;
            auto &list = section == QLatin1String("passwd") ? accounts.users : accounts.groups;
            const ServerAccount account{fields[0], id};
            if (!list.contains(account))
                list.append(account);
        } else if (section == QLatin1String("uid")) {
            bool ok = false;
            const quint32 uid = line.toUInt(&ok);
            if (ok)
                accounts.uid = uid;
        } else if (section == QLatin1String("gids")) {
            for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool ok = false;
                const quint32 gid = word.toUInt(&ok);
                if (ok && !accounts.groupIDs.contains(gid))
                    accounts.groupIDs.append(gid);
            }
        }
    }
    return accounts;
}

// A first argument of `1` keeps the chat history, a second of `1` removes the listed agents. The
// service is disabled before the process is killed, or systemd could start it again, and
// `installed-agents` is read before the loop that deletes it. The process is killed only if /proc
// gives it the daemon's name, as its number may have passed to another. Paths holding `..` are
// skipped, even `a..b`. `rmdir` takes only an empty folder, so a kept history keeps it.
QByteArray removeDaemonScript()
{
    // The daemon's folder is $VANTLED_HOME, else ~/.vantled: bin/ (the program), config/ (its
    // settings and the API keys it was given), history/ (chat history), vantled.pid, and
    // installed-agents (one path per line of what it installed for the app). Only paths inside
    // the home folder are ever removed from that list.
    return R"SH(keep="$1"; agents="$2"
dir="${VANTLED_HOME:-$HOME/.vantled}"
sock="${VANTLED_SOCKET:-$HOME/.vantled/vantled.sock}"
case "$HOME" in ''|/) home_ok=0 ;; *) home_ok=1 ;; esac
removed() { printf 'removed\t%s\n' "$1"; }
note() { printf 'note\t%s\n' "$1"; }
if command -v systemctl >/dev/null 2>&1 && systemctl --user cat vantled.service >/dev/null 2>&1; then
  systemctl --user disable --now vantled.service >/dev/null 2>&1 && removed "The vantled service"
fi
unit="$HOME/.config/systemd/user/vantled.service"
if [ -f "$unit" ]; then
  rm -f -- "$unit" && removed "$unit"
  systemctl --user daemon-reload >/dev/null 2>&1
fi
if [ -f "$dir/vantled.pid" ]; then
  pid=$(head -n 1 "$dir/vantled.pid" 2>/dev/null)
  case "$pid" in
    ''|*[!0-9]*) ;;
    *) if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vantled ]; then kill "$pid" 2>/dev/null && removed "The running daemon (process $pid)"; fi ;;
  esac
fi
if [ "$agents" = 1 ] && [ "$home_ok" = 1 ] && [ -f "$dir/installed-agents" ]; then
  while IFS= read -r p; do
    [ -n "$p" ] || continue
    case "$p" in
      *..*) note "Skipped $p" ;;
      "$HOME"/?*) if [ -e "$p" ] || [ -L "$p" ]; then rm -rf -- "$p" && removed "$p"; fi ;;
      *) note "Skipped $p: it is outside the home folder" ;;
    esac
  done < "$dir/installed-agents"
fi
if [ -d "$dir/history" ]; then
  if [ "$keep" = 1 ]; then note "The chat history is kept in $dir/history"
  else rm -rf -- "$dir/history" && removed "The chat history ($dir/history)"; fi
fi
for f in bin config vantled.pid installed-agents; do
  if [ -e "$dir/$f" ] || [ -L "$dir/$f" ]; then rm -rf -- "$dir/$f" && removed "$dir/$f"; fi
done
if [ -S "$sock" ]; then rm -f -- "$sock" && removed "$sock"; fi
rmdir -- "$dir" 2>/dev/null
exit 0
)SH";
}

// The cut lengths include the tab: `removed` and a tab make 8. Lines are not trimmed, so spaces at
// a path's end stay; lines with neither mark are ignored.
DaemonUninstallReport parseRemoval(const QByteArray &output)
{
    DaemonUninstallReport report;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("removed\t")))
            report.removed.append(line.mid(8));
        else if (line.startsWith(QLatin1String("note\t")))
            report.notes.append(line.mid(5));
    }
    return report;
}
} // namespace remote
