#pragma once

// The state of updating one agent program on a server, kept per agent by its connection.

#include <QString>

#include <exception>
#include <optional>

struct AgentUpdate {
    enum class Kind { updated, failed, updating, busy, alreadyUpdating };

    Kind kind = Kind::updating;
    std::optional<QString> version; // updated: the version now installed, when known
    QString failure;                // failed: the sentence shown

    static AgentUpdate updated(std::optional<QString> version) { return {Kind::updated, std::move(version), {}}; }
    static AgentUpdate failed(QString failure) { return {Kind::failed, std::nullopt, std::move(failure)}; }
    static AgentUpdate updating() { return {Kind::updating, std::nullopt, {}}; }
    static AgentUpdate busy() { return {Kind::busy, std::nullopt, {}}; }
    static AgentUpdate alreadyUpdating() { return {Kind::alreadyUpdating, std::nullopt, {}}; }

    // A daemon refusal while one of the agent's chats works is `busy`; one while another update of
    // it runs is `alreadyUpdating`; anything else `failed` with the connection error's wording.
    static AgentUpdate fromError(const std::exception_ptr &error);

    // The line shown for this state under the agent named `name`; none while updating or once
    // updated.
    std::optional<QString> message(const QString &name) const;
    // The outdated notice's note for a state: the message, or for an update that found the
    // agent at the version the notice saw installed, that it is on the newest one.
    static std::optional<QString> note(const std::optional<AgentUpdate> &state, const QString &name,
                                       const std::optional<QString> &installed);

    bool is(Kind k) const { return kind == k; }
    bool operator==(const AgentUpdate &) const = default;
};
