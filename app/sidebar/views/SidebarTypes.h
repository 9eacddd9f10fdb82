#pragma once

// The sidebar's model types that QML creates and reads, registered in Vantle.Sidebar.

#include "app/model/AppModel.h"
#include "app/sidebar/RowTime.h"
#include "app/sidebar/ServerReachability.h"
#include "app/sidebar/ServerReconnectButton.h"
#include "app/sidebar/ServerUse.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarTitleSlide.h"
#include "daemon/ServerConnection.h"

#include <QObject>
#include <QtQml/qqml.h>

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

struct ServerReachabilityForeign {
    Q_GADGET
    QML_FOREIGN(ServerReachability)
    QML_NAMED_ELEMENT(ServerReachabilityState)
};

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

// Known to QML as property types, never made there.
struct AppModelForeign {
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The app model is made by the app")
};

struct ServerConnectionForeign {
    Q_GADGET
    QML_FOREIGN(ServerConnection)
    QML_NAMED_ELEMENT(ServerConnection)
    QML_UNCREATABLE("Connections are made by the app model")
};
