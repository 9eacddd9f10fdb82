#pragma once

// One chat as the daemon lists it, and how each event changes it. The settings a chat keeps
// across restarts go to the store as one JSON object (kept()); what a turn is doing, the queue
// and the open asks are counted at run time.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>

struct ChatInfo {
    std::string id;
    std::string agent;
    std::optional<std::string> title;
    // The title is the one the chat's agent gave its session: a later one from the agent replaces
    // it, whereas a name the person gave stays.
    bool titledByAgent = false;
    std::string cwd;
    std::string status = "idle"; // idle, working, needs_approval, closed
    int64_t createdAt = 0;       // unix ms
    int64_t updatedAt = 0;
    int64_t lastSeq = 0;
    int64_t pendingApprovals = 0;
    int64_t pendingQuestions = 0;
    int64_t queuedPrompts = 0;
    json::Value config = json::Value::array();        // the agent's settings for the chat
    json::Value wantedConfig = json::Value::object(); // option id -> value asked for at creation
    json::Value context;                              // {used, size}
    json::Value cost;                                 // {amount, currency}
    std::string permissions = "ask";
    json::Value goal;
    // The mode a goal run switched the chat from; it goes back to it when the run ends.
    std::optional<std::string> permissionsBeforeGoal;
    std::optional<std::string> scheduleId;
    json::Value keys; // variable name -> key choice
    std::optional<int64_t> archivedAt;
    std::optional<std::string> forkedFrom;
    // Set when a turn ends with events not read yet; cleared by "session.mark_read".
    std::optional<bool> unread = false;
    std::optional<int64_t> readSeq;
    std::optional<int64_t> compactAt;
    bool closed = false;
    bool working = false; // a turn was running when this was kept

    // The SessionInfo record of the protocol.
    json::Value toJson() const;
    json::Value kept() const;
    static ChatInfo fromKept(const std::string &id, int64_t createdAt, const json::Value &kept);

    // What an event changed: something the chat list shows, something kept on disk.
    struct Change {
        bool listed = false;
        bool kept = false;
    };
    Change absorb(const json::Value &event);

private:
    void writeSettings(json::Value &o, bool isoDates) const;
};

bool validPermissions(const std::string &mode);
