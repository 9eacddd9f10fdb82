#pragma once

// The usage window's model types that QML creates, registered in Vantle.Usage.

#include "app/model/AppModel.h"
#include "usage/screens/UsageWindowModel.h"

#include <QObject>
#include <QtQml/qqml.h>

struct UsageWindowModelForeign {
    Q_GADGET
    QML_FOREIGN(UsageWindowModel)
    QML_NAMED_ELEMENT(UsageWindowModel)
};
