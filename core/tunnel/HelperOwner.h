#pragma once

// Who may run the installed helper. The installed copy carries CAP_NET_ADMIN, so whoever runs it
// could set this computer's routes. It is installed 0750 root:<group> (the installing person's
// group, or one they named), and at install the installing person's user id is written into a
// root-owned file beside it, "<program>.owner" (for example
// /usr/local/libexec/vantle/vantle-tunnel.owner). The helper reads that file first thing and
// refuses to run for any real user id but that one (root aside, who needs no helper to do harm).
// A copy without the file runs only when it holds no capability: the app's own unprivileged copy
// can do nothing its user could not do anyway.

#include <QString>

#include <optional>

namespace HelperOwner {
// The owner file beside `program`.
QString ownerFile(const QString &program);
// The user id the owner file names; none when it is missing, not root's own and closed (in a
// folder that is root's own and closed), or does not hold one decimal id.
std::optional<uint> readOwner(const QString &program);
// Why this process may not run `program`, for the person; none when it may. `uid` is the real
// user id, `privileged` whether the process holds any permitted capability.
std::optional<QString> refusal(const QString &program, uint uid, bool privileged);
// The running program's own path and whether it holds any permitted capability.
QString runningProgram();
bool holdsCapabilities();
} // namespace HelperOwner
