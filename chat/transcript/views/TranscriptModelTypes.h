#pragma once

// The transcript's model types that QML creates and reads, registered in Vantle.Transcript.

#include "chat/session/SessionModel.h"
#include "chat/transcript/TranscriptRowList.h"

#include <QObject>
#include <QtQml/qqml.h>

struct TranscriptRowListForeign {
    Q_GADGET
    QML_FOREIGN(TranscriptRowList)
    QML_NAMED_ELEMENT(TranscriptRowList)
};

struct SessionModelForeign {
    Q_GADGET
    QML_FOREIGN(SessionModel)
    QML_ANONYMOUS
};
