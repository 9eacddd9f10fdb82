#pragma once

// The protocol's error codes, and the failure a method throws to answer with one.

#include "common/Json.h"

#include <exception>
#include <string>

namespace rpc {
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
// The question was answered or closed already.
constexpr int questionClosed = -32002;
// No such chat, approval, event or other thing named by the request.
constexpr int notFound = -32004;
// AI is turned off on this server.
constexpr int aiOff = -32008;
// The receiving chat's link refused a relayed message (its files break the link's rules).
constexpr int linkRefused = -32009;
// An approval answer that had to be signed was not, or its signature does not check out.
constexpr int signatureRefused = -32010;
// The chat's agent has neither a sign-in nor an API key on this server.
constexpr int credentialMissing = -32011;
} // namespace rpc

// Thrown by a method (or a parameter reader) to answer its request with an error.
class RpcFailure : public std::exception {
public:
    RpcFailure(int code, std::string message, json::Value data = {})
        : code(code), message(std::move(message)), data(std::move(data))
    {}
    const char *what() const noexcept override { return message.c_str(); }

    int code;
    std::string message;
    json::Value data;
};

// A change that could not be written to its file: the request fails and nothing changed.
inline RpcFailure notSaved(const std::string &what, const std::string &why)
{
    return RpcFailure(rpc::internalError, what + " could not be saved (" + why + "); nothing was changed.");
}
