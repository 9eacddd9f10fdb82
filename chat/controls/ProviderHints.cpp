/*
 * Builds the hint for an agent that lacks a credential, and the list of key providers still on
 * offer. The list translates group names into environment variable names, drops the known
 * providers these cover, and splits the rest by whether keys exist.
 */
#include "chat/controls/ProviderHints.h"

#include "agents/AgentConnectState.h"

#include <QHash>

QString planOrKeyHint(const AgentInfo &agent)
{
    if (agent.plan)
        return QStringLiteral("Needs a ") + planProviderLabel(*agent.plan) + QStringLiteral(" plan or key");
    const QStringList keys = agent.keys.value_or(QStringList());
    // Just the first key names the provider; an agent without keys is called by its own name.
    const QString provider = keys.isEmpty() ? agent.name : providerName(keys.first());
    return QStringLiteral("Needs a ") + provider + QStringLiteral(" key");
}

QList<MoreProvider> moreProviders(const QSet<QString> &excluding, const std::function<bool(const QString &)> &hasKeys)
{
    static const QHash<QString, QString> standsFor{
        {QStringLiteral("anthropic"), QStringLiteral("ANTHROPIC_API_KEY")},
        {QStringLiteral("openai"), QStringLiteral("OPENAI_API_KEY")},
        {QStringLiteral("openrouter"), QStringLiteral("OPENROUTER_API_KEY")},
        {QStringLiteral("google"), QStringLiteral("GEMINI_API_KEY")},
        {QStringLiteral("deepseek"), QStringLiteral("DEEPSEEK_API_KEY")},
        {QStringLiteral("xai"), QStringLiteral("XAI_API_KEY")},
        {QStringLiteral("groq"), QStringLiteral("GROQ_API_KEY")},
        {QStringLiteral("mistral"), QStringLiteral("MISTRAL_API_KEY")},
    };
    QSet<QString> taken;
    for (const QString &name : excluding) {
        // A name outside the table excludes nothing.
        if (const auto found = standsFor.constFind(name); found != standsFor.constEnd())
            taken.insert(*found);
    }
    QList<MoreProvider> withKeys, without;
    for (const KeyProvider &provider : KeyProvider::known()) {
        if (taken.contains(provider.envName))
            continue;
        const bool has = hasKeys && hasKeys(provider.envName);
        (has ? withKeys : without).append(MoreProvider{provider, has});
    }
    // Joining two lists keeps the order of known() within each half: A, B, C with keys for B alone
    // gives B, A, C.
    return withKeys + without;
}
