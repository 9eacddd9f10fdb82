#pragma once

// The stores the app entry builds from their files and hands to the app model, in the order they
// are built and handed over. The app model takes them over and keeps them for the life of the
// process.

#include <memory>

class ApiKeyLibrary;
class BrowserAgent;
class BrowserItemStore;
class ChatConnectionLibrary;
class ChatLookStore;
class ChatOpenings;
class ConnectionRelay;
class FilesItemStore;
class ForwardLibrary;
class NoticeDismissals;
class RecentChats;
class ServerPasswords;
class ServerStore;
class SnippetLibrary;
class SshKeyLibrary;
class SyncService;
class TunnelSystem;
class HelperInstall;

struct AppStores {
    AppStores();
    AppStores(AppStores &&) noexcept;
    AppStores &operator=(AppStores &&) noexcept;
    ~AppStores();

    std::unique_ptr<ServerStore> store;
    std::unique_ptr<SnippetLibrary> snippets;
    std::unique_ptr<FilesItemStore> fileItems;
    std::unique_ptr<ForwardLibrary> forwards;
    std::unique_ptr<ChatConnectionLibrary> chatConnections;
    std::unique_ptr<ChatLookStore> chatLooks;
    std::unique_ptr<ApiKeyLibrary> keys;
    std::unique_ptr<ServerPasswords> passwords;
    std::unique_ptr<SshKeyLibrary> sshKeys;
    std::unique_ptr<NoticeDismissals> notices;
    std::unique_ptr<ConnectionRelay> relay;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<ChatOpenings> chatOpenings;
    std::unique_ptr<BrowserItemStore> browserItems;
    std::unique_ptr<BrowserAgent> browserAgent;
    std::unique_ptr<RecentChats> recentChats;
    // The VPN's system side and the helper's installation; the app's own ones when left empty.
    std::unique_ptr<TunnelSystem> tunnelSystem;
    std::unique_ptr<HelperInstall> helperInstall;
};
