#pragma once

// What the window in front offers the menu bar while it is the active window: the main window's
// sidebar toggle, a chat's fork, read, new-tab, pane and find commands, a document's zoom, and
// closing the window. A command whose value is absent is disabled.

#include "ui/model/PaneLayoutCommand.h"

#include <functional>
#include <optional>

struct ForkChatCommand {
    bool enabled = false;
    std::function<void()> run;
};

struct ReadChatCommand {
    bool unread = false;
    std::function<void()> run;
};

struct NewBrowserTabCommand {
    std::function<void()> run;
};

struct DocumentZoomCommand {
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> actualSize;
    // Empty when the document cannot zoom to fit.
    std::function<void()> fit;
};

// The find commands of a chat window's find-in-chat state.
struct ChatFindCommand {
    std::function<void()> find;
    std::function<void()> findNext;
    std::function<void()> findPrevious;
    std::function<void()> useSelection;
};

struct FocusedValues {
    std::function<void()> toggleSidebar;
    std::optional<ForkChatCommand> forkChat;
    std::optional<ReadChatCommand> readChat;
    std::optional<NewBrowserTabCommand> newBrowserTab;
    std::optional<PaneLayoutCommand> paneLayout;
    std::optional<DocumentZoomCommand> documentZoom;
    std::optional<ChatFindCommand> chatFind;
    std::function<void()> closeWindow;
};
