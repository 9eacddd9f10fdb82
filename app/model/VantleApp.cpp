#include "app/model/VantleApp.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/AppStores.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/RecentChats.h"
#include "browser/BrowserAgent.h"
#include "browser/GuardRails.h"
#include "browser/BrowserItemStore.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/BuiltInLooks.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

std::unique_ptr<ChatOpenings> VantleApp::makeChatOpenings()
{
    return std::make_unique<ChatOpenings>(Defaults::shared(), ChatOpenings::defaultUrl());
}

std::unique_ptr<AppModel> VantleApp::makeModel()
{
    return std::make_unique<AppModel>(makeStores());
}

AppStores VantleApp::makeStores()
{
    Defaults &defaults = Defaults::shared();
    AppStores stores;
    stores.store = std::make_unique<ServerStore>(ServerStore::defaultUrl());
    stores.snippets = std::make_unique<SnippetLibrary>(SnippetLibrary::defaultUrl(), defaults);
    stores.fileItems = std::make_unique<FilesItemStore>(FilesItemStore::defaultUrl());
    stores.forwards = std::make_unique<ForwardLibrary>(ForwardLibrary::defaultUrl());
    stores.chatConnections = std::make_unique<ChatConnectionLibrary>(ChatConnectionLibrary::defaultUrl());
    stores.chatLooks = std::make_unique<ChatLookStore>(ChatLookStore::defaultUrl());
    stores.chatLooks->catalogue = BuiltInLooks::catalogue();
    stores.keys = std::make_unique<ApiKeyLibrary>();
    stores.passwords = std::make_unique<ServerPasswords>(defaults);
    stores.sshKeys = std::make_unique<SshKeyLibrary>(AppPaths::appSupport() + QStringLiteral("/ssh-keys.json"));
    stores.notices = std::make_unique<NoticeDismissals>(defaults);
    stores.relay = std::make_unique<ConnectionRelay>();
    stores.sync = std::make_unique<SyncService>();
    stores.chatOpenings = makeChatOpenings();
    stores.browserItems = std::make_unique<BrowserItemStore>(BrowserItemStore::defaultUrl());
    stores.browserAgent = std::make_unique<BrowserAgent>(defaults, StandardGuardRails::shared());
    stores.recentChats = std::make_unique<RecentChats>(RecentChats::defaultUrl());
    return stores;
}
