#pragma once

// The terminal model as the terminal views name it in QML (made in C++ only).

#include "terminal/TerminalModel.h"

#include <QtQml/qqmlregistration.h>

struct TerminalModelForeign {
    Q_GADGET
    QML_FOREIGN(TerminalModel)
    QML_NAMED_ELEMENT(TerminalModel)
    QML_UNCREATABLE("Made by the server's connection")
};
