#pragma once

// "Check for Updates…": what a forced update-notice check found, and what the menu command does
// with it: an alert when it could not check or there is nothing new, else the update's links.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct UpdateCheckOutcome {
    enum class Kind { couldNotCheck, upToDate, update };
    Kind kind = Kind::couldNotCheck;
    // update only, in the order to try them
    QList<QUrl> links;

    static UpdateCheckOutcome couldNotCheck() { return {Kind::couldNotCheck, {}}; }
    static UpdateCheckOutcome upToDate() { return {Kind::upToDate, {}}; }
    static UpdateCheckOutcome update(QList<QUrl> links) { return {Kind::update, std::move(links)}; }
    bool operator==(const UpdateCheckOutcome &) const = default;
};

// A plain alert with one default button.
struct UpdateCheckAlert {
    QString message;
    QString informativeText;
    bool operator==(const UpdateCheckAlert &) const = default;

    // The alert for an outcome; none when an update is offered (its links are opened instead).
    // `host` is the web service's host name, `version` the app's short version (none: unknown).
    static std::optional<UpdateCheckAlert> forOutcome(const UpdateCheckOutcome &outcome, const QString &host,
                                                      const std::optional<QString> &version);
};
