/*
 * Makes the files models usable as QML types while their own headers stay free of QML
 * registration. Each struct is an empty gadget that points the QML type registrar at one C++ class
 * and gives it the name that QML uses. QML can name the types, read their properties and use their
 * enums, but can't create them: the instances come from C++, and the text in each struct is the
 * error QML gets when it tries.
 */
#pragma once

// The files models that the Vantle.Files views show.

#include "files/AdminOpening.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FolderPicker.h"
#include "files/OwnershipEditor.h"
#include "files/Transfer.h"
#include "files/TransferQueue.h"

#include <QtQml/qqml.h>

struct FolderPickerForeign {
    Q_GADGET
    QML_FOREIGN(FolderPicker)
    QML_NAMED_ELEMENT(FolderPicker)
    QML_UNCREATABLE("Made by the sheet's owner")
};

struct FilePaneForeign {
    Q_GADGET
    QML_FOREIGN(FilePane)
    QML_NAMED_ELEMENT(FilePane)
    QML_UNCREATABLE("Made by the files window")
};

struct FileCopierForeign {
    Q_GADGET
    QML_FOREIGN(FileCopier)
    QML_NAMED_ELEMENT(FileCopier)
    QML_UNCREATABLE("Made by the files window")
};

struct TransferForeign {
    Q_GADGET
    QML_FOREIGN(Transfer)
    QML_NAMED_ELEMENT(Transfer)
    QML_UNCREATABLE("Made by the copies that run it")
};

struct TransferQueueForeign {
    Q_GADGET
    QML_FOREIGN(TransferQueue)
    QML_NAMED_ELEMENT(TransferQueue)
    QML_UNCREATABLE("The app's one queue")
};

struct AdminOpeningForeign {
    Q_GADGET
    QML_FOREIGN(AdminOpening)
    QML_NAMED_ELEMENT(AdminOpening)
    QML_UNCREATABLE("Made by the password sheet's owner")
};

struct OwnershipEditorForeign {
    Q_GADGET
    QML_FOREIGN(OwnershipEditor)
    QML_NAMED_ELEMENT(OwnershipEditor)
    QML_UNCREATABLE("Made by the file information sheet")
};
