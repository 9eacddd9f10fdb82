#pragma once

// Through which a document's zoom commands reach the zoomable view it shows now. The view makes
// itself the target when it is made; the control holds it weakly, so a command run after the
// view went (another file, the SVG's source shown, the page closed) does nothing.

#include "browser/documents/views/ZoomTarget.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ZoomControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A document's zoom control comes with its document.")

    // Whether a view is there to zoom.
    Q_PROPERTY(bool targeted READ targeted NOTIFY targetChanged)

public:
    using QObject::QObject;

    ZoomTarget *target() const { return m_target; }
    void setTarget(ZoomTarget *target);
    bool targeted() const { return m_target != nullptr; }

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();
    Q_INVOKABLE void fit();

Q_SIGNALS:
    void targetChanged();

private:
    QPointer<ZoomTarget> m_target;
    QMetaObject::Connection m_gone;
};
