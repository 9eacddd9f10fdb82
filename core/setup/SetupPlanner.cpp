/*
 * Turns what a ServerProbe read into ordered steps, each with the exact shell command it stands
 * for. plan() and removalPlan() choose the steps, while stepCommand() and removalCommand() build
 * the command for one step id, so a runner can ask again for the same command without sudo by its
 * id alone. Paths all grow from folder(), which keeps the upload, the program and the agent
 * programs under one root. The order in which steps are appended is the order they run in: system
 * packages, then the daemon, its service, and last the agent programs.
 */
#include "core/setup/SetupPlanner.h"

#include "core/setup/AgentPackages.h"
#include "core/ssh/RemoteScripts.h"

#include <QCoreApplication>

namespace {

QString plannerText(const char *text)
{
    return QCoreApplication::translate("SetupPlanner", text);
}

QString quoted(const QString &word)
{
    return QString::fromUtf8(remote::shellQuote(word));
}

// Less free space than this where the daemon goes is an issue: the daemon, Node.js and the agent
// programs need a few hundred megabytes.
constexpr qint64 lowDiskKiB = 512 * 1024;

// With no daemonFolder from the probe and a home of /home/dev this gives /home/dev/.vantled, so
// the program is /home/dev/.vantled/bin/vantled and the agents' prefix /home/dev/.vantled/agents.
QString folder(const ServerProbe &probe)
{
    if (!probe.daemonFolder.isEmpty())
        return probe.daemonFolder;
    return (probe.home.isEmpty() ? QStringLiteral("~") : probe.home) + QStringLiteral("/.vantled");
}

QString binFolder(const ServerProbe &probe)
{
    return folder(probe) + QStringLiteral("/bin");
}

QString program(const ServerProbe &probe)
{
    return binFolder(probe) + QStringLiteral("/vantled");
}

// The daemon's shared npm prefix: Set Up installs the agent programs here, and the daemon updates
// and removes them here.
QString agentsPrefix(const ServerProbe &probe)
{
    return folder(probe) + QStringLiteral("/agents");
}

// The package names of one need for a package manager.
QString packagesFor(const QString &manager, const QString &need)
{
    // Whatever is neither "node" nor "git" falls through to bubblewrap, so a new need has to get
    // its own branch before that last line. Only zypper has other names for Node.js and npm here.
    if (need == QLatin1String("node"))
        return manager == QLatin1String("zypper") ? QStringLiteral("nodejs-default npm-default") : QStringLiteral("nodejs npm");
    if (need == QLatin1String("git"))
        return QStringLiteral("git");
    return QStringLiteral("bubblewrap");
}

// The commands must not ask anything, because nobody is there to answer: hence -y, --noconfirm and
// the like, and DEBIAN_FRONTEND for the questions that packages themselves ask under apt-get. A
// manager not listed gives an empty string.
QString installCommand(const QString &manager, const QString &packages)
{
    if (manager == QLatin1String("apt-get"))
        return QStringLiteral("apt-get update -q && env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ") + packages;
    if (manager == QLatin1String("dnf") || manager == QLatin1String("yum"))
        return manager + QStringLiteral(" install -y ") + packages;
    if (manager == QLatin1String("pacman"))
        return QStringLiteral("pacman -S --noconfirm --needed ") + packages;
    if (manager == QLatin1String("zypper"))
        return QStringLiteral("zypper --non-interactive install ") + packages;
    if (manager == QLatin1String("apk"))
        return QStringLiteral("apk add ") + packages;
    return {};
}

// These words are read again by the runner's adminWay(): "root" and "none" are set here, and
// anything else is the probe's own word, passed through as it is. Root comes first, so a root
// login counts as root whatever the probe says of sudo.
QString sudoMode(const ServerProbe &probe)
{
    if (probe.root)
        return QStringLiteral("root");
    if (probe.sudo.isEmpty())
        return QStringLiteral("none");
    return probe.sudo;
}

QString systemText(const ServerProbe &probe)
{
    QString name = probe.osName;
    // Falls back from the system's name to its id, then the kernel, then plain words. An empty
    // osName with osID "debian" and machine "x86_64" gives "debian (x86_64)".
    if (name.isEmpty())
        name = probe.osID.isEmpty() ? probe.kernel : probe.osID;
    if (name.isEmpty())
        name = plannerText("an unknown system");
    return probe.machine.isEmpty() ? name : name + QStringLiteral(" (") + probe.machine + QLatin1Char(')');
}

bool wantsAgentProgram(const ServerProbe &probe, const AgentPackage &package)
{
    // Whatever version is there stays: newer ones come through the daemon's own updates.
    return !probe.agents.contains(package.id);
}

// Takes the command without sudo and stores the shown form. The runner doesn't run that stored
// text: it asks stepCommand() or removalCommand() for the plain one and adds its own sudo options.
SetupStep adminStep(const ServerProbe &probe, QString id, QString title, QString detail, const QString &command)
{
    return {std::move(id), std::move(title), std::move(detail), true, SetupPlanner::asAdministrator(probe, command)};
}

} // namespace

namespace SetupPlanner {

QString asAdministrator(const ServerProbe &probe, const QString &command)
{
    if (probe.root)
        return command;
    // sudo covers one program, so in a chain only the first part would run as root. "apt-get
    // update -q && env ..." therefore goes whole into sudo sh -c, while "apk add git" simply
    // becomes "sudo apk add git". A new command that joins its parts in another way, such as a
    // pipe, would need to be added to this test.
    if (command.contains(QLatin1String("&&")) || command.contains(QLatin1Char(';')))
        return QStringLiteral("sudo sh -c ") + quoted(command);
    return QStringLiteral("sudo ") + command;
}

// The file name is repeated in the "daemon" command of stepCommand(), which works on it after a cd
// into the same folder, and the runner drops the last two parts of this path to get the daemon's
// folder. Change the name or the depth in all of these places together.
QString uploadPath(const ServerProbe &probe)
{
    return binFolder(probe) + QStringLiteral("/vantled.upload");
}

QString stepCommand(const ServerProbe &probe, const QString &id, const std::optional<QString> &releaseSha256)
{
    // The three package ids are the same words plan() uses for its needs, so one id serves as
    // need, step id and key to the package names.
    const QString manager = probe.packageManager;
    if (id == QLatin1String("node") || id == QLatin1String("git") || id == QLatin1String("bubblewrap"))
        return installCommand(manager, packagesFor(manager, id));
    if (id == QLatin1String("daemon")) {
        // The upload is checked before it takes the program's place; a daemon already running is
        // restarted on the new program.
        const QString sha = releaseSha256.value_or(QStringLiteral("<sha256>"));
        // sha256sum -c reads lines of hash, two spaces and file name; the name is relative, hence
        // the cd first. Every part hangs on the one before it, so a wrong hash ends the chain
        // before mv and the old program stays. mv swaps the name within one folder, which works
        // even while the old program is running. Without a hash a placeholder stands in the text,
        // which no file can match.
        QString command =
            QStringLiteral("cd ") + quoted(binFolder(probe)) + QStringLiteral(" && printf '%s  %s\\n' ") + quoted(sha)
            + QStringLiteral(
                " vantled.upload | sha256sum -c --quiet - && chmod 0755 vantled.upload && mv -f vantled.upload vantled");
        // An enabled service has to be restarted through systemd, so that systemd keeps hold of
        // the daemon. Otherwise the program stops and starts itself: the semicolon lets start go
        // ahead when there was nothing to stop, and the braces keep both behind the check.
        if (probe.userManager && probe.unitEnabled)
            command += QStringLiteral(" && systemctl --user restart vantled.service");
        else
            command += QStringLiteral(" && { ./vantled stop >/dev/null; ./vantled start; }");
        return command;
    }
    if (id == QLatin1String("logon_task"))
        return quoted(program(probe)) + QStringLiteral(" install-service");
    if (id == QLatin1String("linger"))
        return QStringLiteral("loginctl enable-linger ") + quoted(probe.user);
    if (const auto package = AgentPackages::find(id)) {
        // The prefix goes on the list of what was installed for the app, so that removing the
        // daemon with its agents removes it too.
        const QString target = agentsPrefix(probe);
        // The last part of the command adds the prefix to this list only when grep finds no line
        // equal to it (-x whole line, -F no pattern), so installing a second agent adds no
        // duplicate. A list that doesn't exist yet makes grep fail, and the append then creates
        // it. An existing package.json is kept, since it records the agents already installed
        // there.
        const QString list = folder(probe) + QStringLiteral("/installed-agents");
        // npm runs in the folder, which its package.json makes the project: `--prefix` would
        // also make npm read its global settings (the machine's proxy, CA file or mirror) from
        // inside the folder, where there are none.
        return QStringLiteral("mkdir -p -m 0700 ") + quoted(target) + QStringLiteral(" && cd ") + quoted(target)
            + QStringLiteral(" && { [ -e package.json ] || printf '{\"private\":true}\\n' > package.json; } && npm install")
            + QStringLiteral(" --save-exact --no-audit --no-fund ") + quoted(package->pinned) + QStringLiteral(" && { grep -qxF ")
            + quoted(target) + QLatin1Char(' ') + quoted(list) + QStringLiteral(" 2>/dev/null || printf '%s\\n' ")
            + quoted(target) + QStringLiteral(" >> ") + quoted(list) + QStringLiteral("; }");
    }
    return {};
}

SetupPlan plan(const ServerProbe &probe, const QStringList &agents, const std::optional<QString> &releaseVersion,
               const std::optional<QString> &releaseSha256)
{
    SetupPlan plan;
    plan.sudo = sudoMode(probe);
    plan.system = systemText(probe);
    // Returns before any step is added, so another system, or a kernel the probe couldn't read,
    // gives a plan with one issue and nothing to run.
    if (probe.kernel != QLatin1String("Linux")) {
        plan.issues << SetupIssue{QStringLiteral("system"),
                                  plannerText("Set Up prepares Linux servers; this one runs %1.").arg(plan.system), std::nullopt};
        return plan;
    }
    // Free space the probe couldn't read raises no issue. The limit is 524288 KiB: 307200 KiB free
    // is reported as 300 MB, while exactly the limit passes.
    if (probe.freeKiB && *probe.freeKiB < lowDiskKiB)
        plan.issues << SetupIssue{
            QStringLiteral("disk"),
            plannerText("Only %1 MB are free where the Vantle Daemon and the agent programs go.").arg(*probe.freeKiB / 1024),
            plannerText("Free some space on the server, then check again.")};

    // Ids that AgentPackages doesn't know drop out here, so they neither get a step nor make git
    // or bubblewrap needed.
    QList<AgentPackage> wanted;
    for (const QString &id : agents)
        if (const auto package = AgentPackages::find(id))
            wanted << *package;
    bool programsNeeded = false;
    for (const AgentPackage &package : wanted)
        programsNeeded = programsNeeded || wantsAgentProgram(probe, package);

    // System packages, from the server's own package manager.
    QStringList needs;
    // npm is needed only to install something, so it is asked for when at least one wanted agent
    // is absent. git and bubblewrap serve agents while they work, so they are asked for even when
    // every wanted agent is already there.
    if (programsNeeded && !probe.has("npm"))
        needs << QStringLiteral("node");
    if (!wanted.isEmpty() && !probe.has("git"))
        needs << QStringLiteral("git");
    if (!wanted.isEmpty() && !probe.has("bwrap"))
        needs << QStringLiteral("bubblewrap");
    // Without a package manager a need can't become a step; the names gather here and end in a
    // single issue, such as "git, bubblewrap".
    QStringList byHand;
    for (const QString &need : needs) {
        if (probe.packageManager.isEmpty()) {
            byHand << (need == QLatin1String("node") ? QStringLiteral("Node.js and npm") : need);
            continue;
        }
        const QString command = stepCommand(probe, need, std::nullopt);
        if (need == QLatin1String("node"))
            plan.steps << adminStep(probe, need, plannerText("Install Node.js and npm"),
                                    plannerText("The agent programs run on Node.js."), command);
        else if (need == QLatin1String("git"))
            plan.steps << adminStep(probe, need, plannerText("Install git"),
                                    plannerText("Agents use git to follow their changes."), command);
        else
            plan.steps << adminStep(probe, need, plannerText("Install bubblewrap"),
                                    plannerText("The agent sandbox: keeps agents to their project's folder."), command);
    }
    if (!byHand.isEmpty())
        plan.issues << SetupIssue{QStringLiteral("packages"),
                                  plannerText("Vantle doesn't know this server's package manager, so it can't install %1.")
                                      .arg(byHand.join(QStringLiteral(", "))),
                                  plannerText("Install them with the server's own tools, then check again.")};
    // Comes on top of the "packages" issue that already names bubblewrap, because going without it
    // changes how agents run and not just what is installed.
    if (needs.contains(QLatin1String("bubblewrap")) && probe.packageManager.isEmpty())
        plan.issues << SetupIssue{QStringLiteral("sandbox"),
                                  plannerText("Agents here would run without a sandbox: bubblewrap isn't installed."),
                                  plannerText("Install the bubblewrap package, then check again.")};

    // As root, an agent that runs as root only in the sandbox needs bubblewrap there or installable.
    if (probe.root && !probe.has("bwrap") && probe.packageManager.isEmpty()) {
        for (const AgentPackage &package : wanted)
            if (package.rootOnlyInSandbox)
                plan.rootRefusers << package.name;
        if (!plan.rootRefusers.isEmpty())
            plan.issues << SetupIssue{
                QStringLiteral("root"),
                plannerText("%1 won't run as root outside the agent sandbox, and bubblewrap can't be installed on this "
                            "server.")
                    .arg(plan.rootRefusers.join(QStringLiteral(", "))),
                plannerText("Make an ordinary login of this server for the agents, then set the server up as that login.")};
    }

    // The daemon.
    const bool missing = !probe.daemonSha256;
    // An update needs both hashes: when the app carries no release, a daemon already there is left
    // as it is. Case is ignored because the same hash may be written in upper or lower case hex.
    const bool outdated = releaseSha256 && probe.daemonSha256
        && probe.daemonSha256->compare(*releaseSha256, Qt::CaseInsensitive) != 0;
    // A missing daemon gets its step even when there is no release hash; the runner then reports
    // that it has no executable to send.
    if (missing || outdated) {
        QString detail = plannerText("Runs the agents and keeps chats going while Vantle is closed.");
        // Two builds can share a version and still differ in hash. The step is there then too, but
        // with the general text, as "Replaces version 1.2 with 1.2" would tell nothing.
        if (outdated && releaseVersion && probe.daemonVersion && *probe.daemonVersion != *releaseVersion)
            detail = plannerText("Replaces version %1 with %2.").arg(*probe.daemonVersion, *releaseVersion);
        plan.steps << SetupStep{QStringLiteral("daemon"),
                                missing ? plannerText("Install the Vantle Daemon") : plannerText("Update the Vantle Daemon"),
                                detail, false, stepCommand(probe, QStringLiteral("daemon"), releaseSha256)};
    }
    if (probe.userManager) {
        // Has to come after the daemon step, because its command runs the program that step puts
        // in place. A unit file that exists but isn't enabled still gets the step.
        if (!probe.unitFile || !probe.unitEnabled)
            plan.steps << SetupStep{QStringLiteral("logon_task"), plannerText("Start the Vantle Daemon with the server"),
                                    plannerText("A systemd user service starts it again after a restart."), false,
                                    stepCommand(probe, QStringLiteral("logon_task"), std::nullopt)};
        // Anything but lingering read as on gives this step. It needs loginctl on the server,
        // since that is the program its command calls.
        if (probe.has("loginctl") && probe.linger != true)
            plan.steps << adminStep(probe, QStringLiteral("linger"), plannerText("Keep agents working after you log out"),
                                    plannerText("Turns on lingering for %1.").arg(probe.user),
                                    stepCommand(probe, QStringLiteral("linger"), std::nullopt));
    } else if (probe.container) {
        plan.issues << SetupIssue{
            QStringLiteral("container"),
            plannerText("This server is a container without a service manager, so the Vantle Daemon doesn't "
                        "start by itself when the server starts."),
            plannerText("Vantle starts it whenever it connects.")};
    } else {
        plan.issues << SetupIssue{
            QStringLiteral("service"),
            plannerText("This login has no systemd user manager, so the Vantle Daemon doesn't start by itself "
                        "when the server starts."),
            plannerText("Vantle starts it whenever it connects.")};
    }

    // The agent programs, into the daemon's own folder.
    for (const AgentPackage &package : wanted)
        if (wantsAgentProgram(probe, package))
            plan.steps << SetupStep{package.id, plannerText("Install %1").arg(package.name),
                                    plannerText("From npm: %1, into the Vantle Daemon's folder.").arg(package.pinned), false,
                                    stepCommand(probe, package.id, std::nullopt)};
    return plan;
}

QString removalCommand(const ServerProbe &probe, const QString &id)
{
    // The semicolon lets the unit file go even when disabling fails, for example because the
    // service was already off. daemon-reload follows a successful rm, so that systemd forgets the
    // unit.
    if (id == QLatin1String("logon_task"))
        return QStringLiteral("systemctl --user disable --now vantled.service; rm -f -- ") + quoted(probe.unitPath)
            + QStringLiteral(" && systemctl --user daemon-reload");
    if (id == QLatin1String("linger"))
        return QStringLiteral("loginctl disable-linger ") + quoted(probe.user);
    // The group's status is that of its last command, the program's own stop: if that fails, the
    // file stays. The systemctl stop before it may fail freely, as on a server without the
    // service.
    if (id == QLatin1String("daemon"))
        return QStringLiteral("{ systemctl --user stop vantled.service 2>/dev/null; ") + quoted(program(probe))
            + QStringLiteral(" stop; } && rm -f -- ") + quoted(program(probe));
    // Only agents the probe found get a command; for others, and for ids unknown here, the result
    // is empty.
    if (probe.agents.contains(id)) {
        const auto package = AgentPackages::find(id);
        if (!package)
            return {};
        return QStringLiteral("cd ") + quoted(agentsPrefix(probe)) + QStringLiteral(" && npm uninstall --no-audit --no-fund ")
            + quoted(package->packageName());
    }
    return {};
}

SetupPlan removalPlan(const ServerProbe &probe)
{
    SetupPlan plan;
    plan.sudo = sudoMode(probe);
    plan.system = systemText(probe);
    // Agents go first and the daemon last. The service has to go before the program it starts, or
    // systemd would be left with a unit that points at nothing.
    for (auto it = probe.agents.begin(); it != probe.agents.end(); ++it) {
        const auto package = AgentPackages::find(it.key());
        if (!package)
            continue;
        plan.steps << SetupStep{it.key(), plannerText("Remove %1").arg(package->name),
                                plannerText("Installed from npm: %1.").arg(it.value()), false, removalCommand(probe, it.key())};
    }
    // The file alone decides, enabled or not, so a service that was switched off by hand is still
    // cleared away.
    if (probe.unitFile)
        plan.steps << SetupStep{QStringLiteral("logon_task"), plannerText("Stop starting the Vantle Daemon with the server"),
                                plannerText("Removes its systemd user service."), false,
                                removalCommand(probe, QStringLiteral("logon_task"))};
    if (probe.linger == true)
        plan.steps << adminStep(probe, QStringLiteral("linger"), plannerText("Stop lingering"),
                                plannerText("Agents stop when %1 logs out.").arg(probe.user),
                                removalCommand(probe, QStringLiteral("linger")));
    if (probe.daemonSha256)
        plan.steps << SetupStep{QStringLiteral("daemon"), plannerText("Remove the Vantle Daemon"),
                                plannerText("Stops it and removes its program; chat history stays."), false,
                                removalCommand(probe, QStringLiteral("daemon"))};
    return plan;
}

} // namespace SetupPlanner
