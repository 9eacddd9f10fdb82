#include "agents/KeyProviders.h"

#include <QHash>

namespace {
// opencode's provider ids (the part of a model name before the first "/") and their variables.
const QHash<QString, QString> &opencodeProviders()
{
    static const QHash<QString, QString> providers = {
        {QStringLiteral("openrouter"), QStringLiteral("OPENROUTER_API_KEY")},
        {QStringLiteral("deepseek"), QStringLiteral("DEEPSEEK_API_KEY")},
        {QStringLiteral("anthropic"), QStringLiteral("ANTHROPIC_API_KEY")},
        {QStringLiteral("openai"), QStringLiteral("OPENAI_API_KEY")},
        {QStringLiteral("google"), QStringLiteral("GEMINI_API_KEY")},
        {QStringLiteral("xai"), QStringLiteral("XAI_API_KEY")},
        {QStringLiteral("groq"), QStringLiteral("GROQ_API_KEY")},
        {QStringLiteral("mistral"), QStringLiteral("MISTRAL_API_KEY")},
    };
    return providers;
}

// The provider id of a lower-cased "provider/model" value; none without a "/".
std::optional<QString> providerOf(const QString &value)
{
    const QString lower = value.toLower();
    const qsizetype slash = lower.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return lower.left(slash);
}
} // namespace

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

KeyProvider KeyProvider::forEnv(const QString &envName)
{
    return KeyProvider{envName, providerName(envName)};
}

std::optional<KeyProvider> KeyProvider::guess(const QString &value)
{
    // Tested in this order, with case.
    static const std::pair<const char *, const char *> prefixes[] = {
        {"sk-ant-", "ANTHROPIC_API_KEY"}, {"sk-or-", "OPENROUTER_API_KEY"}, {"AIza", "GEMINI_API_KEY"},
        {"xai-", "XAI_API_KEY"},          {"gsk_", "GROQ_API_KEY"},
    };
    const QString trimmed = value.trimmed();
    for (const auto &[prefix, envName] : prefixes) {
        if (trimmed.startsWith(QLatin1String(prefix)))
            return forEnv(QString::fromLatin1(envName));
    }
    return std::nullopt;
}

KeyProviderChoice KeyProvider::choice(const QString &value, const std::optional<KeyProvider> &picked)
{
    static const KeyProvider openAI = forEnv(QStringLiteral("OPENAI_API_KEY"));
    const auto guessed = guess(value);
    const KeyProvider provider = picked ? *picked : guessed ? *guessed : openAI;
    return KeyProviderChoice{provider, !guessed && !value.trimmed().isEmpty()};
}

QString providerName(const QString &envName)
{
    for (const auto &provider : KeyProvider::known()) {
        if (provider.envName == envName)
            return provider.name;
    }
    return envName;
}

std::optional<QString> apiKeyEnvForAgent(const QString &agentID, const QString &model)
{
    if (agentID == QLatin1String("claude"))
        return QStringLiteral("ANTHROPIC_API_KEY");
    if (agentID == QLatin1String("codex"))
        return QStringLiteral("OPENAI_API_KEY");
    const auto provider = providerOf(model);
    if (!provider)
        return std::nullopt;
    const auto found = opencodeProviders().constFind(*provider);
    if (found == opencodeProviders().cend())
        return std::nullopt;
    return *found;
}

QString modelKey(const QString &text)
{
    QString key = text.toLower();
    if (const qsizetype paren = key.indexOf(QLatin1Char('(')); paren >= 0)
        key.truncate(paren);
    if (const qsizetype slash = key.lastIndexOf(QLatin1Char('/')); slash >= 0)
        key = key.mid(slash + 1);
    QString out;
    for (const QChar c : std::as_const(key)) {
        if (c.isLetterOrNumber() || c == QLatin1Char('.'))
            out.append(c);
    }
    return out;
}

std::optional<ModelMatch> modelForProvider(const ConfigOption::Choice &current, const QString &providerID,
                                           const QList<ConfigOption::Choice> &choices)
{
    QList<ConfigOption::Choice> candidates;
    for (const auto &choice : choices) {
        if (providerOf(choice.value) == providerID)
            candidates.append(choice);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    const QString currentName = modelKey(current.name);
    const QString currentValue = modelKey(current.value);
    for (const auto &candidate : std::as_const(candidates)) {
        if (modelKey(candidate.name) == currentName || modelKey(candidate.value) == currentValue)
            return ModelMatch{candidate, true};
    }
    return ModelMatch{candidates.constFirst(), false};
}

std::optional<ModelMatch> modelForKey(const ConfigOption::Choice &current, const QString &agentID, const QString &envName,
                                      const QList<ConfigOption::Choice> &choices)
{
    if (agentID != QLatin1String("opencode"))
        return std::nullopt;
    std::optional<QString> providerID;
    for (auto it = opencodeProviders().cbegin(); it != opencodeProviders().cend(); ++it) {
        if (it.value() == envName) {
            providerID = it.key();
            break;
        }
    }
    if (!providerID || providerOf(current.value) == providerID)
        return std::nullopt;
    return modelForProvider(current, *providerID, choices);
}
