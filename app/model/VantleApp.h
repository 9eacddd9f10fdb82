#pragma once

#include "app/model/AppStores.h"

// The app entry's builder: every store made from its file and settings, in a fixed order (the
// order in which they read them), then the one app model with all of them. A missing or
// unreadable file gives an empty store; a file that exists but cannot be read is kept aside
// before that store first writes. Nothing here creates a folder or writes a file.

#include <memory>

class AppModel;
class ChatOpenings;

class VantleApp {
public:
    // Main thread only; never fails. Builds ServerStore, SnippetLibrary, FilesItemStore,
    // ForwardLibrary, ChatConnectionLibrary, ChatLookStore, ApiKeyLibrary, ServerPasswords,
    // SshKeyLibrary, NoticeDismissals, ConnectionRelay, SyncService, ChatOpenings,
    // BrowserItemStore, BrowserAgent and RecentChats, in this order, then the app model.
    static std::unique_ptr<AppModel> makeModel();
    // The same stores without the model, for a caller that puts stand-ins among them.
    static AppStores makeStores();
    // Every chats' side pane, from the settings and "Vantle/chat-openings.json".
    static std::unique_ptr<ChatOpenings> makeChatOpenings();
};
