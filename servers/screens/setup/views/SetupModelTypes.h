/*
 * Registers C++ model classes with QML without putting QML macros in the classes themselves. Each
 * struct is an empty carrier: QML_FOREIGN points the registration at the real class, and
 * QML_NAMED_ELEMENT gives the name that QML files use, so changing that string breaks the files
 * that mention it. Types marked QML_UNCREATABLE are made in C++, and QML only reads the instances
 * it is handed.
 */
#pragma once

// The model types of the add-server wizard that QML creates and reads, registered in
// Vantle.ServerSetup.

#include "servers/screens/setup/AddServerModel.h"
#include "servers/screens/setup/RemoteLoginGuideModel.h"
#include "servers/screens/setup/AIOffBarModel.h"
#include "servers/screens/setup/RemoveVantleModel.h"
#include "servers/screens/setup/ServerAISectionModel.h"
#include "servers/screens/setup/ServerDaemonRowModel.h"
#include "servers/screens/setup/ServerDaemonUpdateModel.h"
#include "servers/screens/setup/ServerSSHKeysModel.h"
#include "servers/screens/setup/SetupServerModel.h"
#include "servers/screens/setup/TurnOffAIModel.h"

#include <QObject>
#include <QtQml/qqml.h>

// Creatable from QML, so the class must keep a constructor that works without arguments.
// AddServerWizard, which derives from it, registers itself with QML_ELEMENT.
struct AddServerModelForeign {
    Q_GADGET
    QML_FOREIGN(AddServerModel)
    QML_NAMED_ELEMENT(AddServerModel)
};

// The text in QML_UNCREATABLE is the error QML reports when a file tries to create the type. Its
// properties and enums stay usable on an instance that comes from C++.
struct AddServerDetailsForeign {
    Q_GADGET
    QML_FOREIGN(AddServerDetails)
    QML_NAMED_ELEMENT(AddServerDetails)
    QML_UNCREATABLE("A page of the wizard")
};

struct AddServerIdentityStepForeign {
    Q_GADGET
    QML_FOREIGN(AddServerIdentityStep)
    QML_NAMED_ELEMENT(AddServerIdentityStep)
    QML_UNCREATABLE("A page of the wizard")
};

struct AddServerLoginStepForeign {
    Q_GADGET
    QML_FOREIGN(AddServerLoginStep)
    QML_NAMED_ELEMENT(AddServerLoginStep)
    QML_UNCREATABLE("A page of the wizard")
};

struct AddServerDeviceKeyStepForeign {
    Q_GADGET
    QML_FOREIGN(AddServerDeviceKeyStep)
    QML_NAMED_ELEMENT(AddServerDeviceKeyStep)
    QML_UNCREATABLE("A page of the wizard")
};

struct AddServerUseStepForeign {
    Q_GADGET
    QML_FOREIGN(AddServerUseStep)
    QML_NAMED_ELEMENT(AddServerUseStep)
    QML_UNCREATABLE("A page of the wizard")
};

struct RemoteLoginGuideModelForeign {
    Q_GADGET
    QML_FOREIGN(RemoteLoginGuideModel)
    QML_NAMED_ELEMENT(RemoteLoginGuideModel)
    QML_UNCREATABLE("Opened by the wizard")
};

struct ServerAISectionModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerAISectionModel)
    QML_NAMED_ELEMENT(ServerAISectionModel)
};

struct ServerDaemonRowModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerDaemonRowModel)
    QML_NAMED_ELEMENT(ServerDaemonRowModel)
};

struct ServerDaemonUpdateModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerDaemonUpdateModel)
    QML_NAMED_ELEMENT(ServerDaemonUpdateModel)
};

struct ServerSSHKeysModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerSSHKeysModel)
    QML_NAMED_ELEMENT(ServerSSHKeysModel)
};

// QML can create this one because its only constructor argument, the parent, defaults to null.
struct TurnOffAIModelForeign {
    Q_GADGET
    QML_FOREIGN(TurnOffAIModel)
    QML_NAMED_ELEMENT(TurnOffAIModel)
};

struct RemoveVantleModelForeign {
    Q_GADGET
    QML_FOREIGN(RemoveVantleModel)
    QML_NAMED_ELEMENT(RemoveVantleModel)
};

struct AIOffBarModelForeign {
    Q_GADGET
    QML_FOREIGN(AIOffBarModel)
    QML_NAMED_ELEMENT(AIOffBarModel)
};

// Its constructor takes an AppModel reference and a server id, which QML can't pass.
// SetupServerSheetModel builds it and hands it out through its model property.
struct SetupServerModelForeign {
    Q_GADGET
    QML_FOREIGN(SetupServerModel)
    QML_NAMED_ELEMENT(SetupServerModel)
    QML_UNCREATABLE("Made by SetupServerSheetModel")
};

struct SetupKeysOfferForeign {
    Q_GADGET
    QML_FOREIGN(SetupKeysOffer)
    QML_NAMED_ELEMENT(SetupKeysOffer)
    QML_UNCREATABLE("Part of SetupServerModel")
};
