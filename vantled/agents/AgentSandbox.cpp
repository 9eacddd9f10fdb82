#include "agents/AgentSandbox.h"

std::vector<std::string> sandboxedCommand(const AgentSandboxPlan &plan, const std::vector<std::string> &argv)
{
    if (plan.bubblewrap.empty() || (!plan.confine && !plan.hideSsh))
        return argv;
    // A process namespace of its own: the /proc mounted inside shows only the agent and what it
    // started, so no agent reads another chat's processes (their command lines, environments,
    // descriptors). The daemon still sees their real pids, by which it knows each tool client's chat.
    std::vector<std::string> line{plan.bubblewrap, "--die-with-parent", "--new-session", "--unshare-pid"};
    const auto add = [&](std::initializer_list<std::string> words) { line.insert(line.end(), words); };
    // Later mounts cover earlier ones: what is made visible comes first, what is hidden after it,
    // so no folder bound afterwards (the chat's may be the home, or hold the data) shows it again.
    if (plan.confine) {
        add({"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp"});
        if (!plan.home.empty())
            add({"--bind", plan.home, plan.home});
        if (!plan.cwd.empty())
            add({"--bind", plan.cwd, plan.cwd});
        if (!plan.dataFolder.empty()) {
            add({"--tmpfs", plan.dataFolder});
            if (!plan.agentsFolder.empty())
                add({"--ro-bind-try", plan.agentsFolder, plan.agentsFolder});
            for (const std::string &path : plan.visible)
                if (path.size() > plan.dataFolder.size() && path.compare(0, plan.dataFolder.size() + 1, plan.dataFolder + "/") == 0)
                    add({"--ro-bind-try", path, path});
        }
    } else {
        add({"--bind", "/", "/", "--dev", "/dev", "--proc", "/proc"});
    }
    if (plan.hideSsh && !plan.home.empty())
        add({"--tmpfs", plan.home + "/.ssh"});
    if (!plan.cwd.empty())
        add({"--chdir", plan.cwd});
    line.push_back("--");
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}
