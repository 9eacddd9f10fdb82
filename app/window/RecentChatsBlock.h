#pragma once

// The rules of the recent chats block at the top of the sidebar: whether it shows, how many rows,
// the header's needs-you mark and accessibility texts, and how a row reads.

#include <QString>

#include <optional>

namespace RecentChatsBlock {

inline constexpr const char *showsKey = "sidebar.recentChats";
inline constexpr const char *foldedKey = "sidebar.recentFolded";

// The header's mark while folded: "!" for one chat that needs the user, "! <n>" for more; empty
// when open or when none does.
QString mark(bool folded, int needing);
// "1 needs you" or "<n> need you".
QString markLabel(int needing);
// "Shows recent chats" while folded, "Hides recent chats" while open.
QString headerHint(bool folded);
// A row's title: the chat's title as it is, or "New chat" when it has none.
QString title(const std::optional<QString> &chatTitle);
// The title's weight: semibold when unread, else medium when current, else regular.
enum class Weight { regular, medium, semibold };
Weight titleWeight(bool unread, bool current);
// The row for accessibility: its non-empty texts joined by ", ".
QString rowLabel(const QString &title, const QString &serverName, const QString &spokenStatus);

} // namespace RecentChatsBlock
