#pragma once

#include "chat/session/TranscriptRow.h"

#include <QList>
#include <QString>

#include <optional>

// What the transcript shows for folded agent work: a guardian review and the action it judges,
// the present-tense line of a call in progress, and a work stretch's summary, now line, failure
// counts, duration and pictures. Pure functions of the items, recomputed on every draw.

// A tool call that reviews an action the agent wants to take; it counts as denied when it fails.
bool isGuardianReview(const ToolCallItem &call);
// The action a guardian review judges, from its "Action: " output line.
std::optional<QString> reviewedAction(const ToolCallItem &call);
// "Running npm test…", "Reviewing rm -rf build…", "Working…".
QString activityText(const ToolCallItem &call);

// The stretch's tool calls in order, thoughts and notices skipped.
QList<const ToolCallItem *> toolCalls(const WorkStretch &stretch);
// "Ran 2 commands, edited 1 file", "Thought", "2 warnings".
QString summary(const WorkStretch &stretch);
// What the agent is doing now, from the last call still running; "Thinking…" after a thought.
std::optional<QString> nowText(const WorkStretch &stretch);
// Tool calls that failed, guardian reviews left out.
int failedCount(const WorkStretch &stretch);
// Guardian reviews that failed.
int deniedCount(const WorkStretch &stretch);
// Seconds from the earliest start to the latest update of its thoughts and calls; none under 1 s.
std::optional<double> duration(const WorkStretch &stretch);
// Every picture of its tool calls, call by call.
QList<ChatPicture> images(const WorkStretch &stretch);
