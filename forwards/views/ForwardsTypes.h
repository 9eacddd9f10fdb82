#pragma once

// The port forwards' model types that QML creates, registered in Vantle.Forwards.

#include "app/model/AppModel.h"
#include "forwards/screens/ForwardEditorModel.h"
#include "forwards/screens/ForwardPageModel.h"

#include <QObject>
#include <QtQml/qqml.h>

struct ForwardPageModelForeign {
    Q_GADGET
    QML_FOREIGN(ForwardPageModel)
    QML_NAMED_ELEMENT(ForwardPageModel)
};

struct ForwardEditorModelForeign {
    Q_GADGET
    QML_FOREIGN(ForwardEditorModel)
    QML_NAMED_ELEMENT(ForwardEditorModel)
};
