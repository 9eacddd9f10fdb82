#pragma once

// The files models that the Vantle.Files views show.

#include "files/FolderPicker.h"

#include <QtQml/qqml.h>

struct FolderPickerForeign {
    Q_GADGET
    QML_FOREIGN(FolderPicker)
    QML_NAMED_ELEMENT(FolderPicker)
    QML_UNCREATABLE("Made by the sheet's owner")
};
