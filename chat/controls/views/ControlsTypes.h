#pragma once

// The controls' model types that their views read, registered in Vantle.Controls, and the shared
// look of a slim control and a choice row.

#include "chat/controls/ChoiceNoteModel.h"
#include "chat/controls/ContextControlModel.h"
#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/EffortControlModel.h"
#include "chat/controls/GoalControlModel.h"
#include "chat/controls/ModelControlModel.h"
#include "chat/controls/ModelMenu.h"
#include "chat/controls/PermissionsControlModel.h"

#include <QObject>
#include <QtQml/qqml.h>

#define VANTLE_CONTROLS_FOREIGN(Type)                            \
    struct Type##Foreign {                                       \
        Q_GADGET                                                 \
        QML_FOREIGN(Type)                                        \
        QML_NAMED_ELEMENT(Type)                                  \
        QML_UNCREATABLE("The composer's controls row makes it.") \
    };

VANTLE_CONTROLS_FOREIGN(ControlsRowModel)
VANTLE_CONTROLS_FOREIGN(PermissionsControlModel)
VANTLE_CONTROLS_FOREIGN(GoalControlModel)
VANTLE_CONTROLS_FOREIGN(ModelControlModel)
VANTLE_CONTROLS_FOREIGN(ModelMenu)
VANTLE_CONTROLS_FOREIGN(EffortControlModel)
VANTLE_CONTROLS_FOREIGN(ContextControlModel)
VANTLE_CONTROLS_FOREIGN(ChoiceNoteModel)
VANTLE_CONTROLS_FOREIGN(DraftModel)

// The fills of the controls' states, for the views.
class ControlStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double slimFill(bool lit, bool pressed, bool hovered) const;
    Q_INVOKABLE double slimOpacity(bool enabled) const;
    Q_INVOKABLE double rowFill(bool pressed, bool hovered) const;
};
