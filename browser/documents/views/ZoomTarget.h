#pragma once

// A view that can zoom what it shows: the zoomable picture and the PDF's pages. The document's
// zoom commands reach it through the document's ZoomControl, whose target it makes itself once
// it is made (and stops being when it goes).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class ZoomControl;
Q_MOC_INCLUDE("browser/documents/views/ZoomControl.h")

class ZoomTarget : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A zoomable view of a document.")
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(ZoomControl *control READ control WRITE setControl NOTIFY controlChanged)

public:
    using QObject::QObject;
    ~ZoomTarget() override;

    void classBegin() override {}
    void componentComplete() override;

    ZoomControl *control() const { return m_control; }
    void setControl(ZoomControl *control);

    Q_INVOKABLE virtual void zoomIn() = 0;
    Q_INVOKABLE virtual void zoomOut() = 0;
    Q_INVOKABLE virtual void actualSize() = 0;
    Q_INVOKABLE virtual void fit() = 0;

Q_SIGNALS:
    void controlChanged();

private:
    QPointer<ZoomControl> m_control;
    bool m_complete = false;
};
