/*
 * Words the place of a public key line for a sentence and tells Windows from a greeting; an empty
 * optional means an unknown system in both.
 */
#include "servers/AuthorizedKeysPlace.h"

QString authorizedKeysPlace(const std::optional<QString> &user, std::optional<bool> windows)
{
    const QString unix = user ? *user + QStringLiteral("'s ~/.ssh/authorized_keys") : QStringLiteral("~/.ssh/authorized_keys");
    const QString onWindows = QStringLiteral(
        "%USERPROFILE%\\.ssh\\authorized_keys, or for an administrator account "
        "C:\\ProgramData\\ssh\\administrators_authorized_keys (readable only by Administrators and SYSTEM: set with icacls)");
    if (!windows)
        return unix + QStringLiteral(" (on Windows, ") + onWindows + QStringLiteral(")");
    return *windows ? onWindows : unix;
}

std::optional<bool> runsWindows(const QString &greeting)
{
    // A blank greeting says nothing about the system, so it gives none, not false;
    // authorizedKeysPlace words none as both places.
    if (greeting.trimmed().isEmpty())
        return std::nullopt;
    return greeting.contains(QLatin1String("windows"), Qt::CaseInsensitive)
        || greeting.contains(QLatin1String("winsshd"), Qt::CaseInsensitive);
}
