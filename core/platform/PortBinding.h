#pragma once

// Whether a port of this device could be listened on now.

#include <QString>

namespace port_binding {

// True when the port could be bound now on the host a forward listens on: an IPv4 address, or an
// IPv6 address (brackets allowed), is tried as it is; "localhost" and names that are no address
// need 127.0.0.1 free and ::1 not taken (a device without IPv6 loopback still counts as free).
// Nothing is left open. Any thread.
bool portIsFree(qint64 port, const QString &host);

} // namespace port_binding
