#pragma once

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

struct KeyProviderChoice;

// A provider of API keys as the app knows it: the environment variable its keys go to and the
// name the user knows it by.
struct KeyProvider {
    QString envName;
    QString name;

    bool operator==(const KeyProvider &) const = default;

    // The providers the app knows, in the order the key lists show them.
    static const QList<KeyProvider> &known();
    // The provider of a variable, named by `providerName`.
    static KeyProvider forEnv(const QString &envName);
    // The provider whose key prefix starts the trimmed value; none when no prefix matches (OpenAI,
    // DeepSeek and Mistral keys are never recognised).
    static std::optional<KeyProvider> guess(const QString &value);

    // The provider a new key is for: the one picked, else the one its prefix names, else OpenAI;
    // `unrecognised` when the trimmed value is not empty and its prefix names no provider.
    static KeyProviderChoice choice(const QString &value, const std::optional<KeyProvider> &picked);
};

struct KeyProviderChoice {
    KeyProvider provider;
    bool unrecognised = false;
    bool operator==(const KeyProviderChoice &) const = default;
};

// The provider's display name for an API-key variable; an unknown variable is its own name.
QString providerName(const QString &envName);

// The API-key variable the agent reads with that model: Anthropic's for "claude", OpenAI's for
// "codex", and for other agents the variable of the provider named before the model's first "/";
// none when that cannot be told.
std::optional<QString> apiKeyEnvForAgent(const QString &agentID, const QString &model);

// The text by which model names are compared: lower-cased, cut before "(", the part after the
// last "/", letters, digits and "." only.
QString modelKey(const QString &text);

// A model choice of a provider together with whether it matched the current model by name.
struct ModelMatch {
    ConfigOption::Choice choice;
    bool matched = false;
    bool operator==(const ModelMatch &) const = default;
};

// Among the choices of the provider (value "provider/model"), the one whose name or value is the
// current model's, else the first; none when the provider has no choice.
std::optional<ModelMatch> modelForProvider(const ConfigOption::Choice &current, const QString &providerID,
                                           const QList<ConfigOption::Choice> &choices);

// The model to switch an opencode chat to when a key for `envName` is chosen; none for other
// agents, for a variable of no known provider, or when the current model is the provider's already.
std::optional<ModelMatch> modelForKey(const ConfigOption::Choice &current, const QString &agentID, const QString &envName,
                                      const QList<ConfigOption::Choice> &choices);
