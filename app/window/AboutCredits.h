#pragma once

// What the About panel shows under the app's name: the build's channel on the first line, and the
// details line (the bundle identifier and the daemon the app carries) under it.

#include "app/model/AppModel.h"

#include <QString>

#include <optional>

struct AboutCredits {
    QString channel; // first line, the label colour
    QString details; // second line, a point smaller, the secondary colour

    bool operator==(const AboutCredits &) const = default;

    // "Mac App Store", "TestFlight" (names kept from the Mac channels), "Linux build" for a build
    // outside a store, "Development build".
    static QString channelName(AppChannel channel);
    // The credits for a channel (a build outside a store when none is known) and a details line.
    static AboutCredits make(std::optional<AppChannel> channel, const QString &details);
    // The details line: the bundle identifier and the version of the daemon the app carries.
    static QString detailsLine(const std::optional<QString> &bundleIdentifier, const std::optional<QString> &daemonVersion);
};
