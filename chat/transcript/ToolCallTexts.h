#pragma once

#include "chat/session/TranscriptItem.h"

#include <QString>

#include <optional>

// What a tool call card shows: the cleaned title, the header's title and subtitle, the symbol of
// the call's kind, its status mark, and what its open body holds (the command's show-all, the
// output with its footer, the fetch of a shortened output).

// The title without Markdown backticks: a backslash before a backtick leaves a plain backtick,
// every other backtick goes; white space and line breaks trimmed at both ends.
QString cleanedTitle(const QString &title);
// "Guardian Review" for a guardian review; else the call's detail when it has one; else the
// cleaned title.
QString headerTitle(const ToolCallItem &call);
// The reviewed action of a guardian review; else the cleaned title when the call has a detail.
std::optional<QString> headerSubtitle(const ToolCallItem &call);
// The symbol of the call's kind ("terminal", "pencil", …, "wrench.and.screwdriver").
QString kindSymbol(const ToolCallItem &call);

enum class ToolStatusMark { working, completed, failed };
ToolStatusMark statusMark(const ToolCallItem &call);

// What the open card holds below the header.
struct ToolCallBody {
    // The command's whole line count when the open header cut it (its show-all button); else none.
    std::optional<qint64> commandShowAllLines;
    // The output without its surrounding code fence; none when the call has no output.
    std::optional<QString> output;
    qint64 outputLines = 0;
    // What the output's footer offers beside its copy button.
    enum class Footer { none, showAll, wholeOutput } footer = Footer::none;
    // A row with only the fetch button, after the diffs (a shortened call without output).
    bool fetchRow = false;

    bool operator==(const ToolCallBody &) const = default;
};
ToolCallBody toolCallBody(const ToolCallItem &call);

// The output box is 16 lines tall; a longer output gets the show-all button.
inline constexpr int toolOutputVisibleLines = 16;
