#pragma once

// The named colours the transcript's rules choose between; the views resolve them for the theme
// and appearance in effect.
enum class Tint { primary, secondary, tertiary, accent, green, red, orange };

// The name a view reads ("primary", "secondary", …).
const char *tintName(Tint tint);
