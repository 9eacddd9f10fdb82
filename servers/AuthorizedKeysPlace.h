#pragma once

// Where a public key line goes on a server, worded for sentences: the login's
// ~/.ssh/authorized_keys, the Windows places, or both when the server's system is not known.

#include <QString>

#include <optional>

// `user`: the login whose file it is (none for a general sentence); `windows`: whether the server
// runs Windows (none when its system is not known).
QString authorizedKeysPlace(const std::optional<QString> &user, std::optional<bool> windows);

// Whether a server runs Windows, from its SSH greeting: Windows' own OpenSSH names itself
// "OpenSSH_for_Windows", Bitvise's server "WinSSHD"; any other greeting is a server of another
// system. None for no greeting.
std::optional<bool> runsWindows(const QString &greeting);
