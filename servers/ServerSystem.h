#pragma once

#include "core/ssh/ServerIdentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// What is known of a saved server's machine. Values are kept exactly as reported: the server look
// reads `kind`, `distro`, `distroLike` and `cloud`, and a `kind` of "windows" makes the server a
// Windows host.
struct ServerSystem {
    // "mac", "linux", "virtualMachine", "container", "raspberryPi", "nas", "router", "bsd",
    // "windows" or "other" when the app makes the record; any text read back is kept unchanged.
    QString kind;
    std::optional<QString> distro;
    std::optional<QStringList> distroLike;
    std::optional<QString> name;
    std::optional<QString> shortName;
    std::optional<QString> model;
    std::optional<QString> arch;
    std::optional<QString> cloud;

    // What the identity query reported: the kind as its text, the other members as they came;
    // an empty list of related distributions becomes an absent `distroLike`.
    static ServerSystem fromIdentity(const ServerIdentity &identity);

    // "kind" is required; every other member is optional (missing or null is absent). A value
    // of the wrong type throws DecodeError.
    static ServerSystem fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    // Texts compare as Unicode text (canonically equivalent forms are equal); an empty
    // `distroLike` differs from an absent one.
    bool operator==(const ServerSystem &other) const;
};

size_t qHash(const ServerSystem &system, size_t seed = 0);
