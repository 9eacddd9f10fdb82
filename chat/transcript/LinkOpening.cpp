/*
 * Sorts a link by its scheme alone: at once, after a question, or never.
 */
#include "chat/transcript/LinkOpening.h"

#include <QStringList>

bool isAppScheme(const QString &scheme)
{
    static const QStringList own = {QStringLiteral("vantle"), QStringLiteral("dornalt"), QStringLiteral("vantle-show-in-files")};
    return own.contains(scheme.toLower());
}

LinkOpening linkOpening(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A relative link such as "notes/a.md" has no scheme, so it never opens, even though QUrl
    // counts it as valid.
    if (!url.isValid() || scheme.isEmpty())
        return LinkOpening::never;
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("mailto"))
        return LinkOpening::open;
    if (scheme == QStringLiteral("javascript") || scheme == QStringLiteral("vbscript") || scheme == QStringLiteral("file")
        || isAppScheme(scheme))
        return LinkOpening::never;
    return LinkOpening::confirm;
}
