#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The attributes a run of attributed text may carry: inline Markdown marks, fonts, colours,
// paragraph layout, the reply's own block keys and quote bars, and inline symbols. Colours and
// fonts are descriptions, not Qt Gui objects: the views turn them into real ones, so the models
// that build text stay headless.

// An sRGB colour with opacity, components from 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Rgba &) const = default;
};

// A colour of text or of its background: one of the system's named colours (resolved by the
// view for the current appearance, then multiplied by `opacity`), or fixed colours for the light
// and the dark appearance.
struct TextColor {
    enum class Role : quint8 { custom, label, secondaryLabel, link, controlAccent, secondary };

    Role role = Role::custom;
    double opacity = 1;
    Rgba light;
    Rgba dark;

    static TextColor named(Role role, double opacity = 1) { return TextColor{role, opacity, {}, {}}; }
    static TextColor rgb(Rgba colour) { return TextColor{Role::custom, 1, colour, colour}; }
    static TextColor dynamic(Rgba light, Rgba dark) { return TextColor{Role::custom, 1, light, dark}; }

    bool operator==(const TextColor &) const = default;
};

// The system font or its monospaced face at a point size.
struct TextFont {
    enum class Design : quint8 { system, monospaced };
    enum class Weight : quint8 { regular, semibold };

    Design design = Design::system;
    double pointSize = 14;
    Weight weight = Weight::regular;
    bool italic = false;

    bool operator==(const TextFont &) const = default;
};

// A tab stop of a paragraph.
struct TextTab {
    enum class Alignment : quint8 { left, center, right };

    Alignment alignment = Alignment::left;
    double location = 0;

    bool operator==(const TextTab &) const = default;
};

// How a paragraph is laid out; lengths in points.
struct ParagraphStyle {
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    QList<TextTab> tabStops;

    bool operator==(const ParagraphStyle &) const = default;
};

// A symbol drawn inline in place of the object replacement character. Its vertical offset is
// `offset` points plus `descenderShare` times the descender of the run's font (the view knows
// the font's metrics). `fallback` is the plain text to show when the symbol cannot be drawn.
struct TextAttachment {
    QString symbol;
    QString description;
    double pointSize = 0;
    double offset = 0;
    double descenderShare = 0;
    std::optional<TextColor> tint;
    QString fallback;

    bool operator==(const TextAttachment &) const = default;
};

// Inline Markdown marks, as bits.
namespace InlineIntent {
constexpr quint8 emphasized = 1;
constexpr quint8 stronglyEmphasized = 2;
constexpr quint8 code = 4;
constexpr quint8 strikethrough = 32;
} // namespace InlineIntent

struct TextAttributes {
    // The Markdown marks of the run (InlineIntent bits).
    quint8 inlineIntent = 0;
    std::optional<QUrl> link;
    std::optional<TextFont> font;
    std::optional<TextColor> foreground;
    std::optional<TextColor> background;
    bool strikethrough = false;
    // "VantleReplyBlock": the key of the block that owns the run (its host).
    QString block;
    // "VantleReplyLeaf": the key of the innermost block of the run.
    QString leaf;
    // "VantleReplyQuote": the x positions of the bars of the quotes around the paragraph.
    std::optional<QList<double>> quote;
    // "VantleReplyQuoteGoesOn": the bars of the quotes that go on into the next paragraph.
    std::optional<QList<double>> quoteGoesOn;
    std::optional<ParagraphStyle> paragraph;
    std::optional<TextAttachment> attachment;

    bool operator==(const TextAttributes &) const = default;
};

// The literal names of the reply's own attributes, for views that store them by name.
namespace ReplyAttribute {
inline const QString block = QStringLiteral("VantleReplyBlock");
inline const QString leaf = QStringLiteral("VantleReplyLeaf");
inline const QString quote = QStringLiteral("VantleReplyQuote");
inline const QString quoteGoesOn = QStringLiteral("VantleReplyQuoteGoesOn");
} // namespace ReplyAttribute

size_t qHash(const TextAttributes &attributes, size_t seed = 0) noexcept;
