#pragma once

#include "chat/session/TranscriptRow.h"

#include <QString>

#include <optional>

// The header line of a folded stretch of agent work: what it says, its red failure tail and
// whether it names the stretch's duration.
struct WorkStretchHeader {
    QString text;
    // " · 1 failed, 2 denied", drawn red after the text; empty without failures.
    QString failureTail;
    // The duration text ("2m 5s"), shown only when the stretch is not live.
    std::optional<QString> duration;

    bool operator==(const WorkStretchHeader &) const = default;
};

// While live and something is under way: exactly the now line. Otherwise the summary and, when
// calls failed or reviews denied, the failure tail.
WorkStretchHeader workStretchHeader(const WorkStretch &stretch, bool live);
// The header's accessibility hint: "Hides the steps" while open, "Shows each step" while folded.
QString workStretchHint(bool open);
