#pragma once

// What the context control shows of a chat's context use: the ring, the percentage, the cost
// note, and when the hint and the two ways to make room appear.

#include "connection/wire/SessionInfo.h"

#include <QString>

#include <optional>

class ContextGauge {
public:
    enum class Tone { secondary, orange, red };

    // A used share from this on shows the hint and allows a new chat with a summary.
    static constexpr double hintFrom = 0.5;
    static constexpr double orangeFrom = 0.5;
    static constexpr double redFrom = 0.8;
    // The arc never shrinks below this, so an empty context still shows a dot.
    static constexpr double minimumArc = 0.03;
    // The daemon version from which a chat can be forked.
    static constexpr const char *forkVersion = "0.5.8";

    ContextUsage usage;

    // Used over size, capped at 1; 0 for a size below 1.
    double fraction() const;
    // The fraction in whole percent, halves away from zero.
    int percent() const;
    double arc() const;
    Tone tone() const;
    // Whether the hint line shows (and a new chat with a summary may be offered).
    bool isLarge() const;

    // " · <estimate> so far, estimated", " · <daemon cost> so far", or nothing.
    static QString costNote(const std::optional<double> &estimate, const std::optional<Cost> &cost);
    // "42% of context used" and the cost note.
    QString tooltip(const QString &costNote) const;
    QString headline() const;
    // "42k of 200k tokens" and the cost note.
    QString numbers(const QString &costNote) const;
    QString accessibilityLabel() const;
    static QString hint();
    static QString compactNote();

    // Whether "New Chat with a Summary" is offered.
    bool offersNewChat(bool canCompact, bool isDraft, bool hasConnection, const std::optional<QString> &daemonVersion) const;
};

// An estimated amount in dollars as the usage window writes it: "$0.00" for nothing, "< $0.01"
// below a cent, else "≈ $" and two decimals in the user's locale.
QString estimateText(double amount);
