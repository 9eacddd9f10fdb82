#pragma once

// Updates straight from the maker through an update framework, and the one routine that carries
// out an update request. This system has no such framework: the package manager updates the app,
// so `hasController()` is always false and every update request opens the addresses the update
// notice named, in order, until one is taken.

#include <QList>
#include <QUrl>

#include <functional>

class DirectUpdates {
public:
    // The one instance, made on first use (the app delegate touches it at launch).
    static DirectUpdates &shared();

    // Whether an update framework runs and takes the update requests.
    bool hasController() const { return false; }
    // Asks the update framework for a check the person started; nothing without one.
    void checkForUpdates() {}

private:
    DirectUpdates() = default;
};

// Hands the update request to the update framework when one runs; else offers each address in
// turn to `open` until it takes one (returns true).
void openUpdateLinks(const QList<QUrl> &links, const std::function<bool(const QUrl &)> &open);
