/*
 * Registers C++ types with QML from outside, through small wrapper structs, so that the model
 * headers need no QML macros of their own. In each wrapper QML_FOREIGN names the C++ type and
 * QML_NAMED_ELEMENT the name QML code writes. The model headers are included in full because
 * registration needs the complete types. The structs hold no data and exist only for the
 * registration.
 */
#pragma once

// The sidebar's model types that QML creates and reads, registered in Vantle.Sidebar.

#include "app/model/AppModel.h"
#include "app/model/NotificationMute.h"
#include "app/sidebar/AccountCorner.h"
#include "app/sidebar/BrowserMenu.h"
#include "app/sidebar/ForwardMenu.h"
#include "app/sidebar/ForwardRowModel.h"
#include "app/sidebar/RowTime.h"
#include "app/sidebar/ServerReachability.h"
#include "app/sidebar/ServerReconnectButton.h"
#include "app/sidebar/ServerLookChoices.h"
#include "app/sidebar/ServerVPNModel.h"
#include "app/sidebar/ServerMenu.h"
#include "app/sidebar/ServerRemovalDialog.h"
#include "app/sidebar/ServerTileMenu.h"
#include "app/sidebar/ServerUse.h"
#include "app/sidebar/ServersOverview.h"
#include "app/sidebar/SidebarTopBar.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarFrame.h"
#include "app/sidebar/SidebarTitleSlide.h"
#include "connection/ServerConnection.h"

#include <QObject>
#include <QtQml/qqml.h>

// Q_GADGET gives the wrapper the meta-object that carries the registration macros, so each struct
// here needs it.
struct ForwardRowModelForeign {
    Q_GADGET
    QML_FOREIGN(ForwardRowModel)
    QML_NAMED_ELEMENT(ForwardRowModel)
};

// The QML name may differ from the C++ one: ForwardMenu is ForwardMenuModel in QML. Changing a QML
// name breaks the views that use it, even though the C++ still builds.
struct ForwardMenuForeign {
    Q_GADGET
    QML_FOREIGN(ForwardMenu)
    QML_NAMED_ELEMENT(ForwardMenuModel)
};

struct BrowserMenuForeign {
    Q_GADGET
    QML_FOREIGN(BrowserMenu)
    QML_NAMED_ELEMENT(BrowserMenuModel)
};

struct SidebarEntriesForeign {
    Q_GADGET
    QML_FOREIGN(SidebarEntries)
    QML_NAMED_ELEMENT(SidebarEntries)
};

struct SidebarTitleSlideForeign {
    Q_GADGET
    QML_FOREIGN(SidebarTitleSlide)
    QML_NAMED_ELEMENT(SidebarTitleSlide)
};

struct RowTimeForeign {
    Q_GADGET
    QML_FOREIGN(RowTime)
    QML_NAMED_ELEMENT(RowTime)
};

// Here the QML name ends in State, so views write ServerReachabilityState, not the class's name.
struct ServerReachabilityForeign {
    Q_GADGET
    QML_FOREIGN(ServerReachability)
    QML_NAMED_ELEMENT(ServerReachabilityState)
};

// The QML name, ServerReconnectState, also leaves out the Button of the class name.
struct ServerReconnectButtonForeign {
    Q_GADGET
    QML_FOREIGN(ServerReconnectButton)
    QML_NAMED_ELEMENT(ServerReconnectState)
};

struct ServerUseForeign {
    Q_GADGET
    QML_FOREIGN(ServerUse)
    QML_NAMED_ELEMENT(ServerUse)
};

struct ServerLookChoicesForeign {
    Q_GADGET
    QML_FOREIGN(ServerLookChoices)
    QML_NAMED_ELEMENT(ServerLookChoices)
};

struct ServerVPNModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerVPNModel)
    QML_NAMED_ELEMENT(ServerVPNModel)
};

struct ServerMenuForeign {
    Q_GADGET
    QML_FOREIGN(ServerMenu)
    QML_NAMED_ELEMENT(ServerMenuModel)
};

struct ServerRemovalDialogForeign {
    Q_GADGET
    QML_FOREIGN(ServerRemovalDialog)
    QML_NAMED_ELEMENT(ServerRemovalDialogModel)
};

struct ServerTileMenuForeign {
    Q_GADGET
    QML_FOREIGN(ServerTileMenu)
    QML_NAMED_ELEMENT(ServerTileMenuModel)
};

struct ServersOverviewForeign {
    Q_GADGET
    QML_FOREIGN(ServersOverview)
    QML_NAMED_ELEMENT(ServersOverviewModel)
};

// SidebarTopBar declares properties and invokable methods but no QML element, so this wrapper is
// what lets a view create it, as SidebarTopBarModel.
struct SidebarTopBarForeign {
    Q_GADGET
    QML_FOREIGN(SidebarTopBar)
    QML_NAMED_ELEMENT(SidebarTopBarModel)
};

struct AccountCornerForeign {
    Q_GADGET
    QML_FOREIGN(AccountCorner)
    QML_NAMED_ELEMENT(AccountCornerModel)
};

struct SidebarFrameForeign {
    Q_GADGET
    QML_FOREIGN(SidebarFrame)
    QML_NAMED_ELEMENT(SidebarFrame)
};

// Known to QML as property types, never made there.
struct AppModelForeign {
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The app model is made by the app")
};

// This is the type of SidebarTopBar's mute property. QML can read such an object and its members,
// but trying to create one fails with the message given here.
struct NotificationMuteForeign {
    Q_GADGET
    QML_FOREIGN(NotificationMute)
    QML_NAMED_ELEMENT(NotificationMute)
    QML_UNCREATABLE("The mute belongs to the app model")
};

struct ServerConnectionForeign {
    Q_GADGET
    QML_FOREIGN(ServerConnection)
    QML_NAMED_ELEMENT(ServerConnection)
    QML_UNCREATABLE("Connections are made by the app model")
};
