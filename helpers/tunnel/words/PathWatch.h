#pragma once

// Decides which changes of the network path make the tunnel drop and retry its chains: the path
// becoming usable again, or a usable path whose interfaces change (also only in order). The first
// path seen never does.

#include <QStringList>

#include <optional>

struct NetworkPath {
    bool satisfied = false;
    QStringList interfaces;
    bool operator==(const NetworkPath &) const = default;
};

class PathWatch {
public:
    // Remembers `path`; true when the chains should be dropped and retried.
    bool update(const NetworkPath &path);

private:
    std::optional<NetworkPath> m_previous;
};
