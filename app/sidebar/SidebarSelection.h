#pragma once

// The sidebar list's selection, a two-way binding over the app model's separate selections:
// reading derives the current sidebar item, writing an item sets the selections it stands for.

#include "app/sidebar/SidebarItem.h"

#include <optional>

class AppModel;

namespace SidebarSelection {

// The first that holds: the draft shown (and present), the terminal, the Files view, the browser
// entry, the forward, the chat, the app page, the server page; otherwise none.
std::optional<SidebarItem> current(const AppModel &app);

// Selects `item`. No item while the draft or an app page shows changes nothing; any other item
// than the draft leaves the draft first, and an app page gives way. A terminal, Files view or
// browser entry that is open beside a chat shows that chat with it in front instead.
void choose(AppModel &app, const std::optional<SidebarItem> &item);

} // namespace SidebarSelection
