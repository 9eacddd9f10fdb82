#pragma once

#include <QByteArray>

struct addrinfo;

namespace sshlink {

// Whether a host name is one of the names set aside as never existing ("invalid" and every name
// under it). Such names are answered "not found" at once, without asking any resolver.
bool isReservedInvalidName(const QByteArray &name);

// getaddrinfo, except that reserved invalid names fail at once with EAI_NONAME.
int lookUpName(const QByteArray &name, const char *service, const addrinfo *hints, addrinfo **found);

} // namespace sshlink
