#include "agents/AgentDisplayName.h"

QString agentDisplayName(const QString &agentID)
{
    if (agentID == QLatin1String("claude"))
        return QStringLiteral("Claude");
    if (agentID == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (agentID == QLatin1String("opencode"))
        return QStringLiteral("OpenCode");
    // Words are separated by spaces, tabs and line ends: the first letter of each is upper case,
    // the rest lower case.
    QString out;
    out.reserve(agentID.size());
    bool wordStart = true;
    for (const QChar c : agentID) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            out.append(c);
            wordStart = true;
        } else {
            out.append(wordStart ? c.toUpper() : c.toLower());
            wordStart = false;
        }
    }
    return out;
}
