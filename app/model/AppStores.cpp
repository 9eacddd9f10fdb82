/*
 * Defines the struct's constructor, moves and destructor where the types it owns are complete. The
 * header only forward-declares them, and a unique_ptr needs the full type to delete its object, so
 * a newly added store needs its header included here as well.
 */
#include "app/model/AppStores.h"

#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelSystem.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/RecentChats.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/panes/ChatOpenings.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

AppStores::AppStores() = default;
AppStores::AppStores(AppStores &&) noexcept = default;
AppStores &AppStores::operator=(AppStores &&) noexcept = default;
AppStores::~AppStores() = default;
