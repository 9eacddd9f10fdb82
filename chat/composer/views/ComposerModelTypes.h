#pragma once

// The composer's model types that its views read, registered in Vantle.Composer.

#include "chat/composer/Dictation.h"

#include <QObject>
#include <QtQml/qqml.h>

struct DictationForeign {
    Q_GADGET
    QML_FOREIGN(Dictation)
    QML_NAMED_ELEMENT(Dictation)
    QML_UNCREATABLE("The composer owns its dictation.")
};
