#pragma once

// The device settings for QML: the app's DeviceSettings over the engine's app model, and the
// wren diagnostics the appearance section copies.

#include "app/window/DeviceSettings.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class DeviceSettingsModel : public DeviceSettings, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit DeviceSettingsModel(QObject *parent = nullptr);

    // Puts the wren diagnostics report on the clipboard.
    Q_INVOKABLE void copyWrenDiagnostics();
    // The keys again, after a failure to load them (the section is shown anew).
    Q_INVOKABLE void reloadKeys() { Q_EMIT keysChanged(); }

    void classBegin() override {}
    void componentComplete() override;
};
