#pragma once

// The process that listens on a port of this device, and how it is found.

#include <QString>

#include <optional>

struct PortHolder {
    qint32 pid = 0;
    // The nearest application above it (itself included) that the desktop lists, e.g. the
    // terminal a server was started in.
    std::optional<QString> app;
    // The process's own short name.
    std::optional<QString> process;

    // "App (process)", "App" when the names match but for letter case, the process alone without
    // an app; none when neither is known.
    std::optional<QString> displayName() const;
    bool operator==(const PortHolder &) const = default;
};

// Finds the holder of a TCP port that something listens on here. May be slow (it reads every
// process's open files): call it off the main thread. Stateless implementations are safe to call
// from any thread.
class PortHolderLookup {
public:
    virtual ~PortHolderLookup() = default;
    virtual std::optional<PortHolder> holder(qint64 port) const = 0;
};
