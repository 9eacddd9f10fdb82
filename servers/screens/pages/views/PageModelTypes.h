/*
 * Makes the page models available to QML through small gadget structs, so that ServerPageModel and
 * ServerNoticesModel carry no QML macros in their own headers. The structs have no data or
 * behaviour; Qt's build tools read their macros to register the types.
 */
#pragma once

// The model types of a server's page, its sheets and the passwords settings page that QML
// creates and reads, registered in Vantle.ServerPages.

#include "servers/screens/pages/EditConnectionModel.h"
#include "servers/screens/pages/PasswordsSettingsModel.h"
#include "servers/screens/pages/RenameServerModel.h"
#include "servers/screens/pages/SavedPasswordSection.h"
#include "servers/screens/pages/ServerInstalledModel.h"
#include "servers/screens/pages/ServerLoginModel.h"
#include "servers/screens/pages/ServerNoticesModel.h"
#include "servers/screens/pages/ServerPageModel.h"

#include <QObject>
#include <QtQml/qqml.h>

// QML_FOREIGN registers the class it names in place of this struct. The element name is what QML
// files write, so changing it breaks those that use it.
struct ServerPageModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerPageModel)
    QML_NAMED_ELEMENT(ServerPageModel)
};

// The one type here whose QML name differs from its C++ class: QML knows SavedPasswordSection as
// SavedPasswordModel.
struct SavedPasswordSectionForeign {
    Q_GADGET
    QML_FOREIGN(SavedPasswordSection)
    QML_NAMED_ELEMENT(SavedPasswordModel)
};

struct ServerNoticesModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerNoticesModel)
    QML_NAMED_ELEMENT(ServerNoticesModel)
};

struct EditConnectionModelForeign {
    Q_GADGET
    QML_FOREIGN(EditConnectionModel)
    QML_NAMED_ELEMENT(EditConnectionModel)
};

struct RenameServerModelForeign {
    Q_GADGET
    QML_FOREIGN(RenameServerModel)
    QML_NAMED_ELEMENT(RenameServerModel)
};

struct PasswordsSettingsModelForeign {
    Q_GADGET
    QML_FOREIGN(PasswordsSettingsModel)
    QML_NAMED_ELEMENT(PasswordsSettingsModel)
};

struct ServerInstalledModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerInstalledModel)
    QML_NAMED_ELEMENT(ServerInstalledModel)
};

struct ServerLoginModelForeign {
    Q_GADGET
    QML_FOREIGN(ServerLoginModel)
    QML_NAMED_ELEMENT(ServerLoginModel)
};
