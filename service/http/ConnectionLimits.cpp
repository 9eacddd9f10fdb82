/*
 * Counts connections and buffered body bytes, and refuses what would pass a limit. What open() or
 * reserve() took must be given back with the same arguments, or the counts drift. Nothing here
 * locks, so callers on several threads must.
 */
#include "service/http/ConnectionLimits.h"

#include "service/base/HttpMessage.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>

namespace svc {

ConnectionLimits::ConnectionLimits(size_t most, size_t mostPerAddress, size_t bodyBytes, size_t strangerBodyBytes)
    : m_most(most),
      m_mostPerAddress(mostPerAddress),
      m_bodyBytes(bodyBytes),
      m_strangerBodyBytes(std::min(strangerBodyBytes, bodyBytes))
{}

bool ConnectionLimits::open(const std::string &address, bool loopback)
{
    if (m_connections >= m_most)
        return false;
    if (!loopback) {
        size_t &fromThere = m_perAddress[address];
        if (fromThere >= m_mostPerAddress)
            return false;
        ++fromThere;
    }
    ++m_connections;
    return true;
}

void ConnectionLimits::close(const std::string &address, bool loopback)
{
    if (m_connections > 0)
        --m_connections;
    if (loopback)
        return;
    // The entry goes with the address's last connection, so the map doesn't grow with each new
    // peer.
    auto found = m_perAddress.find(address);
    if (found != m_perAddress.end() && --found->second == 0)
        m_perAddress.erase(found);
}

bool ConnectionLimits::reserve(size_t bytes, bool stranger)
{
    // Subtracting avoids overflow: with 100 allowed and 70 held, 30 fits and 31 is refused.
    if (bytes > m_bodyBytes - m_buffered || (stranger && bytes > m_strangerBodyBytes - m_strangers))
        return false;
    m_buffered += bytes;
    if (stranger)
        m_strangers += bytes;
    return true;
}

void ConnectionLimits::release(size_t bytes, bool stranger)
{
    m_buffered -= std::min(bytes, m_buffered);
    if (stranger)
        m_strangers -= std::min(bytes, m_strangers);
}

std::string ConnectionLimits::keyOf(const std::string &address)
{
    return addressKey(address);
}

size_t ConnectionLimits::connectionsFor(uint64_t files)
{
    // Up to 128 files, half go to connections (100 gives 50, 0 still gives 1); 1024 gives 960.
    if (files <= reservedFiles * 2)
        return size_t(std::max<uint64_t>(files / 2, 1));
    return size_t(std::min<uint64_t>(files - reservedFiles, mostConnections));
}

} // namespace svc
