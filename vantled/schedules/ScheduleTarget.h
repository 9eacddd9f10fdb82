#pragma once

// What a schedule's run does: sends its prompt somewhere. The daemon's target sends it to a chat
// (ChatScheduleTarget); tests record the runs.

#include "common/Json.h"

#include <optional>
#include <string>

class ScheduleTarget {
public:
    struct Outcome {
        std::optional<std::string> chatId; // the chat the prompt went to
        std::string result;                // the words the schedule list shows for the run
    };
    virtual ~ScheduleTarget() = default;
    // Runs the schedule (its record as listed); `now` says the person asked for it.
    virtual Outcome run(const json::Value &schedule, const std::string &clientId, bool now) = 0;
};
