#pragma once

// Whether each agent is signed in to its provider plan, and how it is credentialed, as the agent
// list reports it ("plan" and "credential" of each record). The truth is what the agent program
// itself keeps: its own sign-in file (the files signing out removes), read here but never passed
// on or logged; then the API keys the daemon holds or was started with; then what the agent said
// over ACP the last time the daemon started it on its own (a session it opened, or a sign-in it
// asked for), which outweighs a sign-in file it no longer accepts.

#include "vantled/agents/AgentSignOut.h"
#include "vantled/agents/AgentTable.h"
#include "common/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CredentialStore;

// What an agent program's sign-in file holds.
struct SignInState {
    enum class Kind { none, apiKey, plan };
    Kind kind = Kind::none;
    std::string planId;   // the plan signed in to, when the program knows more than one
    int64_t modified = 0; // when the file that says so was last written (seconds since 1970)
    bool operator==(const SignInState &) const = default;
};

// Judges the text of the agent's sign-in file: Claude Code's credentials, Codex's auth.json
// (ChatGPT tokens, or an API key it was given), opencode's auth.json (a sign-in or an API key per
// provider). For an agent this daemon does not know (a test agent), a file that is there is a
// sign-in.
SignInState judgeSignInFile(const std::string &agentId, const std::string &text);

// The files that hold the agent's sign-in: a test agent's own, else the program's own files.
std::vector<std::string> signInFilesOf(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment);

// The agent's sign-in as its files say (a file over 1 MiB, unreadable or of no known shape says
// nothing).
SignInState readSignIn(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment);

class AgentPlans {
public:
    explicit AgentPlans(const CredentialStore &credentials);

    void setEnvironment(EnvironmentLookup environment) { m_environment = std::move(environment); }
    const EnvironmentLookup &environment() const { return m_environment; }

    // What the agent said when it was last started on its own: true when it opened a session,
    // false when it asked for a sign-in; none forgets it (a sign-out, new keys). A sign-in file
    // written since outweighs it.
    void noteAcp(const std::string &agent, std::optional<bool> openedSession);
    // The agent refused a prompt for want of a sign-in or key. Some agents open a session without
    // one and refuse only the prompt, so a later start that merely opened a session does not undo
    // this; a sign-in file written since, a sign-in the agent confirmed, new keys or a sign-out do.
    void notePromptRefused(const std::string &agent);
    // A sign-in the agent confirmed (its own authentication ended well).
    void noteSignedIn(const std::string &agent);
    void forgetAcp()
    {
        m_acp.clear();
        m_promptRefused.clear();
    }

    // The list's records with each installed agent's "plan" and "credential" added; an agent
    // that lacks a credential is not ready.
    json::Value addTo(const AgentTable &table, json::Value list, const std::string &home) const;

private:
    bool holdsKeyFor(const AgentKind &kind) const;

    const CredentialStore &m_credentials;
    EnvironmentLookup m_environment;
    struct AcpNote {
        bool openedSession = false;
        int64_t at = 0; // seconds since 1970
    };
    std::map<std::string, AcpNote> m_acp;
    std::set<std::string> m_promptRefused;
};
