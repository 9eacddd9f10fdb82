#include "servers/access/AccessTexts.h"

QString shortFingerprint(const QString &fingerprint)
{
    const QString prefix = QStringLiteral("SHA256:");
    const QString digest = fingerprint.startsWith(prefix) ? fingerprint.mid(prefix.size()) : fingerprint;
    if (digest.size() >= 13)
        return prefix + digest.left(6) + QStringLiteral("…") + digest.right(4);
    return fingerprint;
}
