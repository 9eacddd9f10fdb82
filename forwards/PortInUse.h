#pragma once

// A port of this device that another program holds, who holds it and the next free port, with
// the sentence that says so; and how a forward's start failure is recognised as one.

#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

struct PortInUse {
    qint64 port = 0;
    // The holder's display name; none when it was not found.
    std::optional<QString> holder;
    std::optional<qint64> nextFree;

    // "Port " + port + " is in use by " + (holder or "another app") + ".".
    QString message() const;

    // The port a start failure says is taken: the port of CoreError::portTaken, or the number in a
    // failure text "Port <n> is already in use on this device"; none for anything else.
    static std::optional<qint64> portIn(const std::exception_ptr &error);
    // The first of the 50 ports after `taken` (never past 65535) that is not in `skipping` and
    // that `isFree` passes for `host`; none when none does.
    static std::optional<qint64> nextFreePort(qint64 taken, const QString &host, const QSet<qint64> &skipping,
                                              const std::function<bool(qint64, const QString &)> &isFree);

    bool operator==(const PortInUse &) const = default;
};
