#pragma once

// The appearance choice: follow the system, or always light or dark.

#include <QList>
#include <QString>

#include <optional>

class Defaults;

// `automatic` is stored as "auto".
enum class ThemeAppearance { automatic, light, dark };

namespace ThemeAppearances {
inline constexpr const char *defaultsKey = "theme.appearance";

const QList<ThemeAppearance> &all();
QString rawValue(ThemeAppearance appearance);
std::optional<ThemeAppearance> fromRaw(const QString &raw);
// The stored "theme.appearance"; automatic when missing or naming no case.
ThemeAppearance stored(const Defaults &defaults);
// The choice's title in the settings: "System" (following the desktop), "Light", "Dark".
QString title(ThemeAppearance appearance);
// Whether the app draws dark: the system's scheme for automatic, else the choice.
bool isDark(ThemeAppearance appearance, bool systemDark);
} // namespace ThemeAppearances
