/*
 * Picks two things out of npm's output in one pass, the first error code and the first line that
 * tells a cause, and joins them into one message. Lines without an npm error prefix are passed
 * over.
 */
#include "core/setup/NpmFailure.h"

#include <QStringList>

std::optional<QString> npmFailureLine(const QString &output)
{
    static const QString prefixes[] = {QStringLiteral("npm error "), QStringLiteral("npm ERR! ")};
    // Lines that only repeat the code or say where things are.
    static const QString asides[] = {QStringLiteral("code "),     QStringLiteral("errno "), QStringLiteral("syscall "),
                                     QStringLiteral("path "),     QStringLiteral("dest "),  QStringLiteral("signal "),
                                     QStringLiteral("command "),  QStringLiteral("cwd "),   QStringLiteral("A complete log"),
                                     QStringLiteral("Log files"), QStringLiteral("errno")};
    QString code;
    QString cause;
    bool any = false;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        QString said;
        for (const QString &prefix : prefixes)
            if (line.startsWith(prefix) || line == prefix.trimmed())
                said = line.mid(prefix.size()).trimmed();
        // A bare "npm error" is shorter than its prefix with the space, so `mid` leaves `said`
        // null; the line still counts as npm's and is dropped as empty below.
        if (said.isNull() && !line.startsWith(QLatin1String("npm error")) && !line.startsWith(QLatin1String("npm ERR!")))
            continue;
        any = true;
        if (said.isEmpty())
            continue;
        // The first code wins. A later "code " line falls through and is dropped as an aside.
        if (said.startsWith(QLatin1String("code ")) && code.isEmpty()) {
            code = said.mid(5).trimmed();
            continue;
        }
        bool aside = false;
        for (const QString &start : asides)
            aside = aside || said.startsWith(start);
        if (!aside && cause.isEmpty())
            cause = said;
    }
    if (!any || (cause.isEmpty() && code.isEmpty()))
        return std::nullopt;
    QString out = QStringLiteral("npm couldn't install it: ");
    if (cause.isEmpty())
        return out + code;
    out += cause;
    // Code "E404" with cause "404 Not Found" gives "404 Not Found (E404)"; a cause that already
    // holds the code is left alone.
    if (!code.isEmpty() && !cause.contains(code))
        out += QStringLiteral(" (") + code + QLatin1Char(')');
    // The limit covers the whole message, so a very long cause can push the code off its end.
    return out.left(600);
}
