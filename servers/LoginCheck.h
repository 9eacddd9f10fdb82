#pragma once

// The login check (which of the user's keys a server would accept, asked without signing
// anything), one real key login, and small tests on host names.

#include <QString>

// Whether the host is on the local network: a ".local" name, a private or link-local IPv4
// address, or a unique-local or link-local IPv6 address (brackets allowed).
bool isLocalHostName(const QString &host);
// Whether the host is this machine, on the local network, or in the shared address space
// 100.64.0.0/10.
bool isLocalhost(const QString &host);
// The daemon connection's name for the same test.
inline bool isPrivateHost(const QString &host)
{
    return isLocalhost(host);
}
// The ".ssh" folder in the user's real home folder.
QString localSshFolder();
