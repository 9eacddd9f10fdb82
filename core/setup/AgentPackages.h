#pragma once

// The agent programs set-up installs, each from npm at a pinned version into the daemon's shared
// private prefix (<daemon folder>/agents), the same prefix the daemon's own updates and removals
// use. npm checks every package it fetches against the integrity hash the registry lists for that
// exact version.

#include <QList>
#include <QString>

#include <optional>

struct AgentPackage {
    QString id;      // the agent id the daemon uses: "claude", "codex", "opencode"
    QString name;    // as people read it
    QString pinned;  // what npm installs: "<package>@<exact version>"
    QString package; // the npm package's name, as it lands in node_modules; empty: read from `pinned`
    // Run as root, it works only inside the agent sandbox (Claude Code; the daemon tells it it is
    // confined there), so a root login without bubblewrap cannot run it.
    bool rootOnlyInSandbox = false;

    // The package's name: `package`, else `pinned` without its version.
    QString packageName() const;

    bool operator==(const AgentPackage &) const = default;
};

namespace AgentPackages {
QList<AgentPackage> all();
std::optional<AgentPackage> find(const QString &id);
// Replaces the table (tests install a local package instead of fetching one); an empty list
// brings the built-in table back.
void replace(QList<AgentPackage> packages);
} // namespace AgentPackages
