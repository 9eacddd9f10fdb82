#pragma once

#include <QList>
#include <QString>

// A provider of API keys as the app knows it: the environment variable its keys go to and the
// name the user knows it by.
struct KeyProvider {
    QString envName;
    QString name;

    bool operator==(const KeyProvider &) const = default;

    // The providers the app knows, in the order the key lists show them.
    static const QList<KeyProvider> &known();
};

// The provider's display name for an API-key variable; an unknown variable is its own name.
QString providerName(const QString &envName);
