#pragma once

// The kinds a push message carries under "kind", as the notification helper writes them and the
// app reads them from a clicked notification.

#include <QString>

namespace PushKinds {
// Another device asks for an SSH key.
inline QString keyRequest()
{
    return QStringLiteral("key_request");
}
} // namespace PushKinds
