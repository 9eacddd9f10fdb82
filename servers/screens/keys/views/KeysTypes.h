/*
 * Registers the C++ models with QML through foreign-type structs, so that the model classes
 * themselves carry no QML registration macros. Each struct only names its class; no code here
 * makes one. QML can name the types and read their properties, but an attempt to create one fails
 * with the given text.
 */
#pragma once

// The key pages' models as QML types: made in C++, read in QML.

#include "servers/screens/keys/AccessGrid.h"
#include "servers/screens/keys/CreateKeyForm.h"
#include "servers/screens/keys/ExportKeyForm.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/ImportKeyForm.h"
#include "servers/screens/keys/KeyBanners.h"
#include "servers/screens/keys/KeyCopyForm.h"
#include "servers/screens/keys/KeyDetail.h"
#include "servers/screens/keys/KeysPage.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QtQml/qqml.h>

// QML gets its instance from KeysPageModel's page property.
struct KeysPageForeign {
    Q_GADGET
    QML_FOREIGN(KeysPage)
    QML_NAMED_ELEMENT(KeysPage)
    QML_UNCREATABLE("Made by the SSH Keys page.")
};

// Reached through KeysPage's creating property, which is null while that sheet is closed.
struct CreateKeyFormForeign {
    Q_GADGET
    QML_FOREIGN(CreateKeyForm)
    QML_NAMED_ELEMENT(CreateKeyForm)
    QML_UNCREATABLE("Made by the SSH Keys page.")
};

struct ImportKeyFormForeign {
    Q_GADGET
    QML_FOREIGN(ImportKeyForm)
    QML_NAMED_ELEMENT(ImportKeyForm)
    QML_UNCREATABLE("Made by the SSH Keys page.")
};

struct KeyDetailForeign {
    Q_GADGET
    QML_FOREIGN(KeyDetail)
    QML_NAMED_ELEMENT(KeyDetail)
    QML_UNCREATABLE("Made by the SSH Keys page.")
};

struct RenameKeyFormForeign {
    Q_GADGET
    QML_FOREIGN(RenameKeyForm)
    QML_NAMED_ELEMENT(RenameKeyForm)
    QML_UNCREATABLE("Made by the SSH Keys page.")
};

struct ExportKeyFormForeign {
    Q_GADGET
    QML_FOREIGN(ExportKeyForm)
    QML_NAMED_ELEMENT(ExportKeyForm)
    QML_UNCREATABLE("Made by a key's details.")
};

// KeysPage also makes one, for an old device key that servers still list.
struct KeyServersFormForeign {
    Q_GADGET
    QML_FOREIGN(KeyServersForm)
    QML_NAMED_ELEMENT(KeyServersForm)
    QML_UNCREATABLE("Made by a key's details.")
};

// Reached through AccessGridModel's grid property.
struct AccessGridForeign {
    Q_GADGET
    QML_FOREIGN(AccessGrid)
    QML_NAMED_ELEMENT(AccessGrid)
    QML_UNCREATABLE("Made by the access grid page.")
};

// ServerKeyCopy makes one too, outside the key pages.
struct KeyCopyFormForeign {
    Q_GADGET
    QML_FOREIGN(KeyCopyForm)
    QML_NAMED_ELEMENT(KeyCopyForm)
    QML_UNCREATABLE("Made by a key's details.")
};

struct KeyRequestBannerForeign {
    Q_GADGET
    QML_FOREIGN(KeyRequestBanner)
    QML_NAMED_ELEMENT(KeyRequestBanner)
    QML_UNCREATABLE("Made by the sidebar's key banners.")
};

struct KeyRequestBannersForeign {
    Q_GADGET
    QML_FOREIGN(KeyRequestBanners)
    QML_NAMED_ELEMENT(KeyRequestBanners)
    QML_UNCREATABLE("Made by the sidebar's key banners.")
};

// Reached through KeyBannersModel's newDeviceKey property.
struct NewDeviceKeyBannerForeign {
    Q_GADGET
    QML_FOREIGN(NewDeviceKeyBanner)
    QML_NAMED_ELEMENT(NewDeviceKeyBanner)
    QML_UNCREATABLE("Made by the sidebar's key banners.")
};
