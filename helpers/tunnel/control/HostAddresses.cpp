#include "helpers/tunnel/control/HostAddresses.h"

#include "core/ssh/NameLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <array>

namespace HostAddresses {

Resolved resolve(const QString &host)
{
    Resolved out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *entries = nullptr;
    if (host.isEmpty() || sshlink::lookUpName(host.toUtf8(), nullptr, &hints, &entries) != 0 || !entries)
        return out;
    for (const addrinfo *entry = entries; entry; entry = entry->ai_next) {
        std::array<char, 1025> buffer{};
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, buffer.data(), buffer.size(), nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QString text = QString::fromUtf8(buffer.data());
        QStringList *list = entry->ai_family == AF_INET ? &out.ipv4 : entry->ai_family == AF_INET6 ? &out.ipv6 : nullptr;
        if (list && !list->contains(text))
            list->append(text);
    }
    freeaddrinfo(entries);
    return out;
}

} // namespace HostAddresses
