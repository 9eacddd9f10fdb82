#pragma once

// Starting the notification receiver at log-in: a systemd user unit where the person has a user
// manager (enabled and started at once), else an XDG autostart entry.

#include <QString>

namespace ReceiverInstall {

// The unit and the autostart entry for the receiver at `program`; empty when the path cannot be
// written into them safely (quotes, backslashes, "%" or "$", or not absolute).
QString unitText(const QString &program);
QString autostartText(const QString &program);

// Writes the one that fits this session and gives its path; empty with the reason in `error`.
QString install(const QString &program, QString *error);

} // namespace ReceiverInstall
