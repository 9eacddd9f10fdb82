#pragma once

// The desktop's light or dark preference, from the freedesktop settings portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme": 1 prefers dark,
// 2 prefers light, 0 says nothing), read once and followed as it changes. A signal counts only
// when it comes from the portal's owner of the name; desktops without a portal say nothing.

#include "core/platform/DesktopBuses.h"

#include <QObject>

#include <memory>
#include <optional>

class ColorSchemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemeWatcher(DesktopBuses buses = {}, QObject *parent = nullptr);
    ~ColorSchemeWatcher() override;

    // Subscribes once and asks for the current value; a second call does nothing.
    void start();
    // Whether the desktop prefers dark; none while it has said nothing or has no preference.
    std::optional<bool> prefersDark() const { return m_prefersDark; }

    // The portal's number for the setting as the preference it means.
    static std::optional<bool> fromColorScheme(quint32 value);

Q_SIGNALS:
    // The preference changed (also from none to a value, and back).
    void changed();

private:
    class Receiver;
    friend class Receiver;
    void said(std::optional<bool> prefersDark);

    std::unique_ptr<Receiver> m_receiver;
    std::optional<bool> m_prefersDark;
};
