/*
 * Binds the device settings to the engine's app model once the view is complete, and copies a
 * diagnostics report, stamped with the current time, as text.
 */
#include "app/window/views/DeviceSettingsModel.h"

#include "chat/looks/views/WrenDiagnostics.h"
#include "core/Clock.h"
#include "servers/views/EngineApp.h"

#include <QClipboard>
#include <QGuiApplication>

DeviceSettingsModel::DeviceSettingsModel(QObject *parent) : DeviceSettings(parent) {}

void DeviceSettingsModel::componentComplete()
{
    // An app model set before completion is kept.
    if (!app())
        setApp(EngineApp::of(this));
}

void DeviceSettingsModel::copyWrenDiagnostics()
{
    if (!app())
        return;
    const QString text = WrenDiagnostics::collect(*app()).text(Clock::current().now());
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
