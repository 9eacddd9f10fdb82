#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the identity query found out about a server's machine. The app turns it into a
// ServerSystem; every field but the kind may be unknown.
struct ServerIdentity {
    enum class Kind { mac, linux, virtualMachine, container, raspberryPi, nas, router, bsd, windows, other };

    Kind kind = Kind::other;
    std::optional<QString> arch;      // "x86_64", "arm64", ...
    std::optional<QString> distro;    // the os-release ID, e.g. "debian"
    std::optional<QString> name;      // the os-release PRETTY_NAME or NAME
    std::optional<QString> shortName; // the os-release NAME without version
    std::optional<QString> model;     // the hardware model, e.g. "Raspberry Pi 4 Model B Rev 1.4"
    std::optional<QString> cloud;     // "aws", "gcp", "azure", "hetzner", ...
    QStringList distroLike;           // the os-release ID_LIKE words

    bool operator==(const ServerIdentity &) const = default;
};

// "mac", "linux", "virtualMachine", ... as the app's records spell the kinds.
QString serverIdentityKindName(ServerIdentity::Kind kind);
