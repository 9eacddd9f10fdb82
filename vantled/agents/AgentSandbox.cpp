#include "vantled/agents/AgentSandbox.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a mount lets the agent find beneath it.
enum class Cover { readOnly, writable, privateFolder, hidden };

struct SandboxMount {
    std::vector<std::string> words; // bubblewrap's options; the last names the path it covers
    Cover cover;
    const std::string &path() const { return words.back(); }
};

bool sandboxWithin(const std::string &path, const std::string &folder)
{
    return folder == "/" || path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

size_t sandboxDepth(const std::string &path)
{
    return path == "/" ? 0 : size_t(std::count(path.begin(), path.end(), '/'));
}

// What the mounts let the agent find at `path`: later mounts cover earlier ones, as in the kernel.
Cover sandboxSeen(const std::vector<SandboxMount> &mounts, const std::string &path)
{
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
        if (sandboxWithin(path, it->path()))
            return it->cover;
    return Cover::hidden;
}

// The program `name` on the search path.
std::string sandboxFindOn(const std::string &searchPath, const std::string &name)
{
    size_t start = 0;
    while (start <= searchPath.size()) {
        const size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string folder = searchPath.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/' && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

// The interpreter a script's first line names ("#!/usr/bin/env node": node, found on the search
// path); empty for anything else.
std::string sandboxInterpreter(const std::string &path, const std::string &searchPath)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    char head[256];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n < 3 || head[0] != '#' || head[1] != '!')
        return {};
    std::string line(head + 2, size_t(n - 2));
    line = line.substr(0, line.find('\n'));
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    if (words.empty())
        return {};
    const std::string &program = words[0];
    if (program.size() < 4 || program.compare(program.size() - 4, 4, "/env") != 0)
        return program;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i][0] != '-' && words[i].find('=') == std::string::npos)
            return words[i][0] == '/' ? words[i] : sandboxFindOn(searchPath, words[i]);
    return {};
}

} // namespace

std::string sandboxCanonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::vector<std::string> commandFiles(const std::vector<std::string> &argv, const std::string &searchPath)
{
    std::vector<std::string> files;
    const auto note = [&files](const std::string &path) {
        if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    };
    const auto take = [&](const std::string &path, int depth, const auto &self) -> void {
        struct stat info {};
        if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &info) != 0)
            return;
        const std::string real = sandboxCanonical(path);
        for (const std::string &p : {path, real}) {
            note(p);
            // A package's program loads the rest of its node_modules folder.
            if (const size_t at = p.find("/node_modules/"); at != std::string::npos)
                note(p.substr(0, at + 13));
        }
        if (S_ISREG(info.st_mode) && depth < 3)
            self(sandboxInterpreter(real, searchPath), depth + 1, self);
    };
    for (const std::string &word : argv)
        take(word, 0, take);
    return files;
}

std::string sandboxUnseenMessage(const std::string &unseen, const std::string &cwd)
{
    if (unseen == cwd)
        return "the chat's folder " + cwd
            + " is outside what the sandbox lets this agent see: choose another folder, or turn the agent sandbox off in the "
              "server's settings.";
    return unseen
        + " is outside what the sandbox lets this agent see: move it, or turn the agent sandbox off in the server's "
          "settings.";
}

SandboxedCommand sandboxedCommand(const AgentSandboxPlan &plan, const std::vector<std::string> &argv)
{
    if (plan.bubblewrap.empty())
        return {argv, {}};
    std::vector<SandboxMount> mounts;
    const auto add = [&mounts](Cover cover, std::vector<std::string> words) { mounts.push_back({std::move(words), cover}); };
    const std::string ssh = plan.home.empty() ? std::string() : plan.home + "/.ssh";
    // A process namespace of its own: the /proc mounted inside shows only the agent and what it
    // started, so no agent reads another chat's processes (their command lines, environments,
    // memory) or attaches to them. The daemon still sees their real pids, by which it knows each
    // tool client's chat. Bubblewrap says which process is the sandbox's first (on
    // `sandboxInfoFd`), by which the daemon ends the whole sandbox.
    std::vector<std::string> line{plan.bubblewrap, "--die-with-parent", "--new-session",
                                  "--unshare-pid", "--info-fd",         std::to_string(sandboxInfoFd)};
    if (plan.confine) {
        // No capability, run as root too: nothing mounted here can be taken away again.
        line.insert(line.end(), {"--unshare-ipc", "--cap-drop", "ALL"});
        add(Cover::readOnly, {"--ro-bind", "/", "/"});
        add(Cover::readOnly, {"--dev", "/dev"});
        add(Cover::readOnly, {"--proc", "/proc"});
        // The private folders and the writable ones in the order of their depth, so that one inside
        // another comes after it (a chat's folder in /tmp is seen; a chat's folder "/" gets a
        // private /tmp all the same).
        std::vector<SandboxMount> layered;
        layered.push_back({{"--tmpfs", "/tmp"}, Cover::privateFolder});
        layered.push_back({{"--tmpfs", "/run"}, Cover::privateFolder});
        if (!plan.runtimeFolder.empty() && !sandboxWithin(plan.runtimeFolder, "/tmp")
            && !sandboxWithin(plan.runtimeFolder, "/run"))
            layered.push_back({{"--tmpfs", plan.runtimeFolder}, Cover::privateFolder});
        if (!plan.home.empty())
            layered.push_back({{"--bind", plan.home, plan.home}, Cover::writable});
        if (!plan.cwd.empty() && plan.cwd != plan.home)
            layered.push_back({{"--bind", plan.cwd, plan.cwd}, Cover::writable});
        std::stable_sort(layered.begin(), layered.end(), [](const SandboxMount &a, const SandboxMount &b) {
            return sandboxDepth(a.path()) < sandboxDepth(b.path());
        });
        mounts.insert(mounts.end(), layered.begin(), layered.end());
        for (const std::string &folder : plan.nameService)
            if (sandboxSeen(mounts, folder) == Cover::privateFolder)
                add(Cover::readOnly, {"--ro-bind-try", folder, folder});
        // What is hidden comes after what is made writable, so that it stays hidden whatever the
        // chat's folder (the home, or the data folder itself). Another chat's folder that holds
        // this chat's is hidden but for this chat's own.
        bool holdsCwd = false;
        for (const std::string &folder : plan.otherChatFolders)
            if (!folder.empty() && !sandboxWithin(folder, plan.cwd) && !plan.home.empty() && !sandboxWithin(plan.home, folder)) {
                add(Cover::hidden, {"--tmpfs", folder});
                holdsCwd |= sandboxWithin(plan.cwd, folder);
            }
        if (holdsCwd)
            add(Cover::writable, {"--bind", plan.cwd, plan.cwd});
        if (!ssh.empty())
            add(plan.hideSsh ? Cover::hidden : Cover::readOnly,
                plan.hideSsh ? std::vector<std::string>{"--tmpfs", ssh} : std::vector<std::string>{"--ro-bind-try", ssh, ssh});
        if (!plan.dataFolder.empty())
            add(Cover::hidden, {"--tmpfs", plan.dataFolder});
        for (const std::string &folder : plan.daemonFolders)
            add(Cover::hidden, {"--tmpfs", folder});
        if (!plan.daemonSocket.empty() && sandboxSeen(mounts, plan.daemonSocket) != Cover::hidden)
            add(Cover::hidden, {"--ro-bind", "/dev/null", plan.daemonSocket});
        // Then what is visible of the hidden: the agents' programs, the daemon's own.
        if (!plan.agentsFolder.empty())
            add(Cover::readOnly, {"--ro-bind-try", plan.agentsFolder, plan.agentsFolder});
        for (const std::string &file : plan.daemonFiles)
            add(Cover::readOnly, {"--ro-bind-try", file, file});
    } else {
        add(Cover::writable, {"--bind", "/", "/"});
        add(Cover::writable, {"--dev-bind", "/dev", "/dev"});
        add(Cover::readOnly, {"--proc", "/proc"});
        if (plan.hideSsh && !ssh.empty())
            add(Cover::hidden, {"--tmpfs", ssh});
    }
    if (!plan.cwd.empty()) {
        const Cover seen = sandboxSeen(mounts, plan.cwd);
        if (seen == Cover::hidden || seen == Cover::privateFolder)
            return {{}, plan.cwd};
    }
    for (const std::string &file : plan.agentFiles) {
        const Cover seen = sandboxSeen(mounts, file);
        if (seen == Cover::hidden)
            return {{}, file};
        if (seen == Cover::privateFolder)
            add(Cover::readOnly, {"--ro-bind-try", file, file});
    }
    for (const SandboxMount &mount : mounts)
        line.insert(line.end(), mount.words.begin(), mount.words.end());
    if (!plan.cwd.empty())
        line.insert(line.end(), {"--chdir", plan.cwd});
    line.push_back("--");
    line.insert(line.end(), argv.begin(), argv.end());
    return {line, {}};
}
