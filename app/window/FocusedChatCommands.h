#pragma once

// What a window that shows a chat offers the menu bar for it: Fork Chat once the server's daemon
// can fork (enabled while the chat is neither working nor waiting for an approval and the AI is
// on), Mark as Read or Unread while the daemon reports the chat's read state, and New Browser Tab
// beside the chat. A draft offers none of them.

#include "app/window/FocusedValues.h"

#include <optional>

class AppModel;
class SessionActionHost;
struct SessionSelection;

namespace FocusedChatCommands {

// The fork command; none for an older daemon or one that has not greeted yet. Running it raises
// the fork in `actions`, which carries it out.
std::optional<ForkChatCommand> fork(AppModel &app, const SessionSelection &chat, SessionActionHost &actions);
// The read command; none while the server does not list the chat or its read state. Running it
// marks the chat read when it was unread, else unread; a failure is dropped.
std::optional<ReadChatCommand> read(AppModel &app, const SessionSelection &chat, SessionActionHost &actions);
NewBrowserTabCommand newBrowserTab(AppModel &app, const SessionSelection &chat);

// Fills the three values for the chat a window shows (none: a draft or no chat), leaving values
// the window publishes itself as they are.
void fill(FocusedValues &values, AppModel &app, const std::optional<SessionSelection> &chat, SessionActionHost &actions);

} // namespace FocusedChatCommands
