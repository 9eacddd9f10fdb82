#include "core/ssh/NameLookup.h"

#include <netdb.h>

namespace sshlink {

bool isReservedInvalidName(const QByteArray &name)
{
    QByteArray bare = name.toLower();
    if (bare.endsWith('.'))
        bare.chop(1);
    return bare == "invalid" || bare.endsWith(".invalid");
}

int lookUpName(const QByteArray &name, const char *service, const addrinfo *hints, addrinfo **found)
{
    *found = nullptr;
    if (isReservedInvalidName(name))
        return EAI_NONAME;
    return getaddrinfo(name.constData(), service, hints, found);
}

} // namespace sshlink
