#pragma once

#include "connection/wire/DaemonCoders.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a server's daemon holds of API keys: the reply of "credentials.list", "credentials.set"
// and "credentials.delete". Secret values never come back; keys are known by fingerprint.
struct CredentialList {
    // One key held under one variable name.
    struct ServerKey {
        QString name;
        QString fingerprint;
        bool isDefault = false; // "default": the value new chats get for the name

        static ServerKey fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const ServerKey &) const = default;
    };
    // The variable names for which the daemon holds a value.
    QStringList names;
    // Read as empty when the reply has none.
    QList<ServerKey> keys;

    static CredentialList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const CredentialList &) const = default;
};

size_t qHash(const CredentialList::ServerKey &value, size_t seed = 0) noexcept;
