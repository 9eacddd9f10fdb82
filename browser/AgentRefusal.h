#pragma once

// How a browser request fails: a kind the agent's side reads, and a sentence for the agent.

#include <QString>

#include <exception>

struct AgentRefusal : std::exception {
    enum class Kind { notHere, off, denied, stopped, failed };
    Kind kind = Kind::failed;
    QString message;

    AgentRefusal(Kind k, QString m) : kind(k), message(std::move(m)) {}
    const char *what() const noexcept override { return "browser request refused"; }
    // "not_here", "off", "denied", "stopped", "failed".
    static QString wireName(Kind kind);
    QString wireName() const { return wireName(kind); }
    bool operator==(const AgentRefusal &other) const { return kind == other.kind && message == other.message; }
};
