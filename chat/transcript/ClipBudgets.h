#pragma once

#include "chat/transcript/ClippedText.h"

// The line and byte budgets the transcript's views cut their texts to. Find in chat cuts the same
// texts with the same budgets, so that it matches only what a row shows.
struct ClipBudget {
    ClippedText::Keep keep;
    qint64 maxLines;
    qint64 maxBytes;

    ClippedText clip(const QString &text) const { return ClippedText::clip(text, keep, maxLines, maxBytes); }
};

namespace ClipBudgets {
// Tool call headers while open, and the command of the tool output view.
inline constexpr ClipBudget toolHeader{ClippedText::Keep::head, 12, 16000};
// The title of an open approval request.
inline constexpr ClipBudget approvalTitle{ClippedText::Keep::head, 40, 16000};
// The line count a diff's show-all button names.
inline constexpr ClipBudget diff{ClippedText::Keep::head, 200, 16000};
// A thought: its end survives.
inline constexpr ClipBudget thought{ClippedText::Keep::tail, 200, 16000};
// The output box and the long text viewer.
inline constexpr ClipBudget output{ClippedText::Keep::tail, 4000, 400000};
// A code block of a reply.
inline constexpr ClipBudget codeBlock{ClippedText::Keep::head, 200, 16000};
} // namespace ClipBudgets
