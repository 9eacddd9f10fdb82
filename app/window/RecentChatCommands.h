#pragma once

// The View menu's recent chats: one numbered item per position up to the chosen count (Control
// with the position's digit), then Next and Previous Recent Chat, which step through every row
// and wrap around. Inside a focused terminal the stepping keys go to the program running there.

#include "app/model/RecentChats.h"
#include "app/window/MenuCommand.h"

#include <functional>

class AppModel;

namespace RecentChatCommands {

inline constexpr const char *countKey = "sidebar.recentCount";
inline constexpr int defaultCount = 4;

// The count clamped to 1 to 8.
int limit(int count);
// The stored count ("sidebar.recentCount", default 4), unclamped.
int storedCount();
// The items for the rows: "recent.<i>" for each row up to the count, then "recent.next" and
// "recent.previous".
QList<MenuCommand> items(const QList<RecentChats::Row> &rows, int count);
// The row a numbered item opens; none for a position without a row.
std::optional<SessionSelection> chatAt(const QList<RecentChats::Row> &rows, int position);
// Opens the next (+1) or previous (-1) row after the chat the main window shows; the first row
// (or the last, going back) when it shows none of them. When `terminalTakesKey` hands the key to
// a focused terminal (and says so), nothing else happens.
void step(int delta, const QList<RecentChats::Row> &rows, AppModel &app, const std::function<bool()> &terminalTakesKey = {});

} // namespace RecentChatCommands
