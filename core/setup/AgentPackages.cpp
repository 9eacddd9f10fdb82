/*
 * Keeps the built-in agent table and a replacement that, when not empty, hides it whole. Lookups
 * by id go through the function that picks between the two under the lock, so they see a
 * replacement too.
 */
#include "core/setup/AgentPackages.h"

#include <QMutex>

namespace {
QList<AgentPackage> builtInAgentPackages()
{
    return {
        {QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("@zed-industries/claude-code-acp@0.16.2"),
         QStringLiteral("@zed-industries/claude-code-acp"), true},
        {QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("@zed-industries/codex-acp@0.16.0"),
         QStringLiteral("@zed-industries/codex-acp")},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode"), QStringLiteral("opencode-ai@1.19.5"),
         QStringLiteral("opencode-ai")},
    };
}

QMutex g_agentPackagesLock;
QList<AgentPackage> g_agentPackagesReplaced;
} // namespace

QString AgentPackage::packageName() const
{
    if (!package.isEmpty())
        return package;
    // "@scope/name@1.2.3" or "name@1.2.3": the version follows the last "@" that is not the first.
    const qsizetype at = pinned.lastIndexOf(QLatin1Char('@'));
    return at > 0 ? pinned.left(at) : pinned;
}

namespace AgentPackages {

QList<AgentPackage> all()
{
    QMutexLocker lock(&g_agentPackagesLock);
    return g_agentPackagesReplaced.isEmpty() ? builtInAgentPackages() : g_agentPackagesReplaced;
}

std::optional<AgentPackage> find(const QString &id)
{
    // The lock is already released here: the loop runs over the returned list, which a `replace`
    // meanwhile does not change.
    for (const AgentPackage &p : all())
        if (p.id == id)
            return p;
    return std::nullopt;
}

void replace(QList<AgentPackage> packages)
{
    QMutexLocker lock(&g_agentPackagesLock);
    g_agentPackagesReplaced = std::move(packages);
}

} // namespace AgentPackages
