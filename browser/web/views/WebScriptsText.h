/*
 * Offers the document script and the number of the app's script world to QML as constant
 * properties, both taken straight from WebScripts.
 */
#pragma once

// The app's page scripts for the page views.

#include "browser/web/views/WebScripts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class WebScriptsText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString documentScript READ documentScript CONSTANT)
    Q_PROPERTY(int world READ world CONSTANT)

public:
    using QObject::QObject;
    QString documentScript() const { return WebScripts::documentScript(); }
    int world() const { return int(WebScripts::world); }
};
