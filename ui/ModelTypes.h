#pragma once

// The model types of the shared toolkit that QML creates and reads, registered in Vantle.Ui.

#include "ui/model/CopyFeedback.h"
#include "ui/model/PaneLayoutState.h"

#include <QObject>
#include <QtQml/qqml.h>

struct PaneLayoutStateForeign {
    Q_GADGET
    QML_FOREIGN(PaneLayoutState)
    QML_NAMED_ELEMENT(PaneLayoutState)
};

struct CopyFeedbackForeign {
    Q_GADGET
    QML_FOREIGN(CopyFeedback)
    QML_NAMED_ELEMENT(CopyFeedback)
};
