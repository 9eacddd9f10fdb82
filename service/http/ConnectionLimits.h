#pragma once

// What the HTTP server holds at most: connections in all and from one address, and the bytes of
// request bodies it keeps in memory at once. A connection or body past them is turned away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace svc {

class ConnectionLimits {
public:
    // `most` connections in all, `mostPerAddress` from one address (loopback peers excepted),
    // `bodyBytes` of bodies buffered at once, of which `strangerBodyBytes` at most for senders
    // no device vouches for.
    ConnectionLimits(size_t most, size_t mostPerAddress, size_t bodyBytes, size_t strangerBodyBytes);

    // Takes a connection from `address` when the limits allow it; false (and nothing counted)
    // when not. A loopback peer counts only towards the overall limit: it is this machine, a
    // proxy in front of a plain port carries everyone's connections.
    bool open(const std::string &address, bool loopback);
    // Gives back a connection open() took.
    void close(const std::string &address, bool loopback);
    // Sets aside `bytes` of the body budget (and of the strangers' part of it, for a stranger);
    // false when they do not fit.
    bool reserve(size_t bytes, bool stranger);
    void release(size_t bytes, bool stranger);

    // What a peer's connections count under: its IPv4 address (also when mapped into IPv6), or
    // the /64 network of its IPv6 one (one host is commonly given a whole /64); anything else as
    // it is.
    static std::string keyOf(const std::string &address);

    size_t connections() const { return m_connections; }
    size_t buffered() const { return m_buffered; }
    size_t bufferedForStrangers() const { return m_strangers; }
    size_t most() const { return m_most; }

    // The limits the server sets for a descriptor limit of `files`: some descriptors stay for
    // the databases, the log and the listening socket.
    static size_t connectionsFor(uint64_t files);
    static constexpr size_t reservedFiles = 64;
    static constexpr size_t mostConnections = 30000;
    static constexpr size_t mostPerAddress = 256;
    // Room for two of the largest bodies (a device removal) at once; senders nobody vouched for
    // share room for ten of the relay's largest messages.
    static constexpr size_t bufferedBodyBytes = 512 * 1024 * 1024;
    static constexpr size_t strangerBodyBytes = 128 * 1024 * 1024;
    // The descriptor limit the service's systemd unit asks for: room for the most connections
    // and the descriptors kept back.
    static constexpr uint64_t filesWanted = 32768;
    static_assert(filesWanted - reservedFiles >= mostConnections);

private:
    size_t m_most;
    size_t m_mostPerAddress;
    size_t m_bodyBytes;
    size_t m_strangerBodyBytes;
    size_t m_connections = 0;
    size_t m_buffered = 0;
    size_t m_strangers = 0;
    std::unordered_map<std::string, size_t> m_perAddress;
};

} // namespace svc
