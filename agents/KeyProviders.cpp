#include "agents/KeyProviders.h"

const QList<KeyProvider> &KeyProvider::known()
{
    static const QList<KeyProvider> providers = {
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("Anthropic")},
        {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("OpenAI")},
        {QStringLiteral("OPENROUTER_API_KEY"), QStringLiteral("OpenRouter")},
        {QStringLiteral("GEMINI_API_KEY"), QStringLiteral("Gemini")},
        {QStringLiteral("DEEPSEEK_API_KEY"), QStringLiteral("DeepSeek")},
        {QStringLiteral("XAI_API_KEY"), QStringLiteral("xAI")},
        {QStringLiteral("GROQ_API_KEY"), QStringLiteral("Groq")},
        {QStringLiteral("MISTRAL_API_KEY"), QStringLiteral("Mistral")},
    };
    return providers;
}

QString providerName(const QString &envName)
{
    for (const auto &provider : KeyProvider::known()) {
        if (provider.envName == envName)
            return provider.name;
    }
    return envName;
}
