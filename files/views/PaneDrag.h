#pragma once

// Starts a drag of pane rows from the view: what the rows carry (PaneCommands::dragMime) goes to
// the system's drag, which returns once the rows were dropped or the drag was given up.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PaneCommands;
class QQuickItem;
Q_MOC_INCLUDE("files/views/PaneCommands.h")
Q_MOC_INCLUDE(<QQuickItem>)

class PaneDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A drag of the rows started on `rowID` from `source`; false when those rows don't drag.
    Q_INVOKABLE static bool start(QQuickItem *source, PaneCommands *commands, const QString &rowID);
};
