#pragma once

// The model types of the access sections that QML creates and reads, registered in
// Vantle.ServerAccess.

#include "servers/access/DeviceOwnerCheck.h"
#include "servers/screens/access/AddKeyToServerModel.h"
#include "servers/screens/access/LogInWithPickerModel.h"
#include "servers/screens/access/ServerAccessModel.h"
#include "servers/screens/access/ServerApiKeysModel.h"

#include <QObject>
#include <QtQml/qqml.h>

struct ServerAccessModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerAccessModel)
    QML_NAMED_ELEMENT(ServerAccessModel)
};

struct ServerApiKeysModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerApiKeysModel)
    QML_NAMED_ELEMENT(ServerApiKeysModel)
};

struct LogInWithPickerModelForeign {
    Q_GADGET
    QML_FOREIGN(LogInWithPickerModel)
    QML_NAMED_ELEMENT(LogInWithPickerModel)
};

struct AddKeyToServerModelForeign {
    Q_GADGET
    QML_FOREIGN(AddKeyToServerModel)
    QML_NAMED_ELEMENT(AddKeyToServerModel)
    QML_UNCREATABLE("Made by the access section")
};

struct DeviceOwnerCheckForeign {
    Q_GADGET
    QML_FOREIGN(DeviceOwnerCheck)
    QML_NAMED_ELEMENT(DeviceOwnerCheck)
    QML_UNCREATABLE("Kept by the app model")
};
