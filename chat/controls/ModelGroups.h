#pragma once

// How a chat agent's model choices are grouped, named and lettered in the model menu and control.

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

class ModelGroups {
public:
    // The models of one provider: its key as found in the data (never a display name; the empty
    // key gathers models without a provider) and its choices in input order.
    struct ProviderGroup {
        QString name;
        QList<ConfigOption::Choice> choices;
        bool operator==(const ProviderGroup &) const = default;
    };

    ModelGroups() = delete;

    // The groups in display order. Only "opencode" is filtered and split by provider; any other
    // agent gets one unnamed group of every choice.
    static QList<ProviderGroup> groups(const QList<ConfigOption::Choice> &choices, const QString &agent);
    // The display title of a provider key.
    static QString providerTitle(const QString &key);
    // The one letter of a provider's monogram.
    static QString providerLetters(const QString &key);
    // The model's name without a trailing provider tag that repeats its value's provider.
    static QString label(const ConfigOption::Choice &choice);
    // The description without a repetition of the name; none when nothing is left to say.
    static std::optional<QString> detail(const ConfigOption::Choice &choice);
};

// The one or two letters of an agent's monogram: "Cl", "Cx", "OC", else the id's first two
// characters, capitalised.
QString agentLetters(const QString &agent);

// The sizes of a lettered badge of side `size`.
struct EngineMonogramMetrics {
    double fontSize = 0;
    double cornerRadius = 0;
    static EngineMonogramMetrics of(const QString &letters, double size);
};
