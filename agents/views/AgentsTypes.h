/*
 * Gives existing classes their QML names through small foreign structs, so a header such as
 * UseWhichKey's carries no QML registration; views can name the types, but instances have to come
 * from C++.
 */
#pragma once

// The key sheets' model types that their views read, registered in Vantle.Agents.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeysPage.h"
#include "agents/UseWhichKey.h"

#include <QtQml/qqml.h>

struct AddApiKeyFormForeign {
    Q_GADGET
    QML_FOREIGN(AddApiKeyForm)
    QML_NAMED_ELEMENT(AddApiKeyForm)
    QML_UNCREATABLE("Made by the sheet's presenter.")
};

struct UseWhichKeyForeign {
    Q_GADGET
    QML_FOREIGN(UseWhichKey)
    QML_NAMED_ELEMENT(UseWhichKey)
    QML_UNCREATABLE("Made by the sheet's presenter.")
};

struct ApiKeysPageForeign {
    Q_GADGET
    QML_FOREIGN(ApiKeysPage)
    QML_NAMED_ELEMENT(ApiKeysPage)
    QML_UNCREATABLE("Made by the settings page.")
};
