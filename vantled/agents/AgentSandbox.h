#pragma once

// The agent's program inside bubblewrap. With the sandbox on: the system read-only, with a private
// /tmp and /run (but for the folders the system's name service reads) and no capability, even run
// as root; the home folder and the chat's folder writable (agents keep their own state in the home
// folder), ~/.ssh read-only, or an empty folder with SSH hidden; hidden, whatever the chat's folder:
// the daemon's data (its keys, devices and chats) but for the agents' own programs, its socket, and
// the folders of the other chats. The daemon's program and its tool socket stay visible read-only
// wherever they are, as do the agent's program, its interpreter and the files its command line
// names where only the private /tmp or /run covers them; a file it needs that something hidden
// covers is not offered, and the agent does not start.
//
// With the sandbox off, bubblewrap still gives the agent a process namespace of its own (and,
// with SSH hidden, an empty ~/.ssh) over the whole system as it is: no other chat's agent finds it
// to attach to it or read its memory.

#include <string>
#include <vector>

struct AgentSandboxPlan {
    std::string bubblewrap; // the bwrap program; empty when it is not installed or cannot run here
    bool confine = false;   // the sandbox is on
    bool hideSsh = false;
    std::string home;
    std::string dataFolder;
    std::string agentsFolder; // inside the data folder
    std::string cwd;
    // The daemon's socket, and its other folders (~/.vantled when the data folder is elsewhere):
    // hidden as its data is.
    std::string daemonSocket;
    std::vector<std::string> daemonFolders;
    // The folders of the other chats: hidden, but for those that hold the home (the agent's own
    // state is there) or lie inside this chat's folder (its own work); one that holds this chat's
    // folder is hidden but for this chat's folder.
    std::vector<std::string> otherChatFolders;
    // The daemon's own program and its tool socket, for the MCP servers the agent starts:
    // read-only, wherever they are.
    std::vector<std::string> daemonFiles;
    // What the agent's command needs (`commandFiles`): read-only where the private /tmp or /run
    // covers it; where something hidden does, the agent does not start.
    std::vector<std::string> agentFiles;
    // The session's runtime folder ($XDG_RUNTIME_DIR), private like /run, and the folders in /run
    // the system's name service reads (where /etc/resolv.conf leads), kept.
    std::string runtimeFolder;
    std::vector<std::string> nameService;
};

struct SandboxedCommand {
    std::vector<std::string> argv; // empty when the agent cannot run as the plan says
    // A path the agent needs that the sandbox does not let it see (its folder, a file of its
    // command), when it cannot run.
    std::string unseen;
};

// The descriptor on which bubblewrap writes what it knows of the sandbox (the pid of its first
// process): the daemon ends the sandbox through that process.
constexpr int sandboxInfoFd = 3;

// The command line that runs `argv` as the plan says: `argv` itself when bubblewrap is missing.
SandboxedCommand sandboxedCommand(const AgentSandboxPlan &plan, const std::vector<std::string> &argv);

// The files the command `argv` needs to run, as they are now: its program and any file its words
// name (each also where its links lead), the interpreter a script's first line names (through
// env, the one found on `searchPath`), and for a file inside a node_modules folder that whole
// folder (its package and what it loads).
std::vector<std::string> commandFiles(const std::vector<std::string> &argv, const std::string &searchPath);

// `path` with its links resolved, when it exists; else `path` as it is.
std::string sandboxCanonical(const std::string &path);

// The sentence a chat or a probe gets when the agent cannot run in the sandbox.
std::string sandboxUnseenMessage(const std::string &unseen, const std::string &cwd);
