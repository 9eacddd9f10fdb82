#pragma once

// One request being answered. A method answers it at once or keeps the call and answers later;
// only the first answer counts, and an answer for a client that is gone goes nowhere. The
// parameter readers throw RpcFailure (-32602) naming the member that is missing or wrong.

#include "common/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Client;

class Call {
public:
    Call(std::weak_ptr<Client> client, json::Value id, std::string method, json::Value params);

    const std::string &method() const;
    const json::Value &params() const;
    // The client that asked; none once its link is gone.
    std::shared_ptr<Client> client() const;
    bool answered() const;

    void reply(const json::Value &result) const;
    // `resultJson` is written into the reply as it is.
    void replyText(std::string_view resultJson) const;
    void fail(int code, std::string_view message, const json::Value &data = {}) const;

    // A required text member.
    std::string text(std::string_view key) const;
    // A text member that may be missing or null.
    std::optional<std::string> optionalText(std::string_view key) const;
    std::optional<int64_t> optionalInteger(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    bool flag(std::string_view key, bool fallback) const;
    std::optional<bool> optionalFlag(std::string_view key) const;
    // A member that must be an object (or, with `optional`, missing or null: a null value then).
    const json::Value &objectMember(std::string_view key, bool optional) const;
    const json::Value &arrayMember(std::string_view key, bool optional) const;
    // A member's value as given (null when missing).
    const json::Value &value(std::string_view key) const { return params()[key]; }

    [[noreturn]] static void wrong(std::string_view key);

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool take() const;
    void send(std::string &&message) const;
};
