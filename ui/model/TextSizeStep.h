#pragma once

// The chat text size choice and what it makes of a chat's font and scale factors.

#include <QList>
#include <QString>

#include <optional>

class Defaults;

enum class TextSizeStep { small, standard, large, extraLarge };

// A chat's text at a size other than the standard one: the font's point size and the factor that
// becomes both the chat text scale and the Markdown zoom.
struct ChatTextSize {
    int pointSize = 0;
    double factor = 1;

    bool operator==(const ChatTextSize &) const = default;
};

namespace TextSizeSteps {
inline constexpr const char *defaultsKey = "chat.textSize";

const QList<TextSizeStep> &all();
QString rawValue(TextSizeStep step);
std::optional<TextSizeStep> fromRaw(const QString &raw);
// 6/7, 1, 8/7 and 9/7.
double factor(TextSizeStep step);
// The stored "chat.textSize"; standard when missing or naming no step.
TextSizeStep stored(const Defaults &defaults);
// None for the standard step (the content keeps what it inherits); otherwise the system font
// size times the factor, rounded half away from zero.
std::optional<ChatTextSize> chatTextSizing(TextSizeStep step, double systemFontSize);
} // namespace TextSizeSteps
