#pragma once

// The model types of the add-server wizard that QML creates and reads, registered in
// Vantle.ServerSetup.

#include "servers/setup/AddServerModel.h"
#include "servers/setup/RemoteLoginGuideModel.h"

#include <QObject>
#include <QtQml/qqml.h>

struct AddServerModelForeign {
    Q_GADGET
    QML_FOREIGN(AddServerModel)
    QML_NAMED_ELEMENT(AddServerModel)
};

struct RemoteLoginGuideModelForeign {
    Q_GADGET
    QML_FOREIGN(RemoteLoginGuideModel)
    QML_NAMED_ELEMENT(RemoteLoginGuideModel)
    QML_UNCREATABLE("Opened by the wizard")
};
