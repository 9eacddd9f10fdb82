#include "servers/access/AccessTexts.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("AccessTexts", text);
}
} // namespace

QString authorizedKeysPlace(const std::optional<QString> &user, std::optional<bool> windows)
{
    const QString base = user ? *user + tr("'s ~/.ssh/authorized_keys") : tr("~/.ssh/authorized_keys");
    const QString windowsText = tr("%USERPROFILE%\\.ssh\\authorized_keys, or for an administrator account "
                                   "C:\\ProgramData\\ssh\\administrators_authorized_keys (readable only by Administrators "
                                   "and SYSTEM: set with icacls)");
    if (!windows)
        return base + tr(" (on Windows, ") + windowsText + QLatin1Char(')');
    return *windows ? windowsText : base;
}

QString shortFingerprint(const QString &fingerprint)
{
    const QString prefix = QStringLiteral("SHA256:");
    const QString digest = fingerprint.startsWith(prefix) ? fingerprint.mid(prefix.size()) : fingerprint;
    if (digest.size() >= 13)
        return prefix + digest.left(6) + QStringLiteral("…") + digest.right(4);
    return fingerprint;
}
