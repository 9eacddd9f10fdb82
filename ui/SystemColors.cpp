/*
 * Resolves surface styles to concrete colours in the light or dark scheme. color() asks palette()
 * for the wanted scheme, which is the application's own palette when isDark() agrees with the
 * request and builtIn() otherwise, and then applies the style's opacity. Nothing is cached here,
 * so a changed application palette shows from the next call on.
 */
#include "ui/SystemColors.h"

#include <QGuiApplication>

namespace SystemColors {

namespace {

QPalette builtIn(bool dark)
{
    // Fusion's own light and dark colours, for an appearance the desktop is not in.
    const QColor window = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEF, 0xEF, 0xEF);
    const QColor text = dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x00, 0x00, 0x00);
    const QColor base = dark ? QColor(0x23, 0x23, 0x23) : QColor(0xFF, 0xFF, 0xFF);
    // Window and button share one colour. Mid, the window colour darkened by a factor of 1.5, is
    // what color() uses for separators.
    QPalette p(text, window, window.lighter(150), window.darker(200), window.darker(150), text, text, base, window);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x9A, 0x9A, 0x9A) : QColor(0x6E, 0x6E, 0x6E));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, dark ? QColor(0x5A, 0xB0, 0xEE) : QColor(0x1B, 0x68, 0xA8));
    // The constructor gives these roles the same colour in every group, so the disabled group is
    // dimmed afterwards.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dark ? QColor(0x80, 0x80, 0x80) : QColor(0x9E, 0x9E, 0x9E));
    return p;
}

} // namespace

QColor fromRgb(quint32 rgb)
{
    // Bits above the lower 24 are dropped: 0x12345678 gives 0x345678, opaque.
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

bool isDark(const QPalette &palette)
{
    // Both built-in windows fall on their own side of this limit: 0x32 is 50, 0xEF is 239.
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette palette(bool dark)
{
    const QPalette system = QGuiApplication::palette();
    return isDark(system) == dark ? system : builtIn(dark);
}

QColor color(const SurfaceStyle &style, bool dark, const QColor &accent)
{
    using K = SurfaceStyle::Kind;
    const QPalette system = palette(dark);
    QColor c;
    switch (style.kind) {
    case K::rgb:
        c = fromRgb(style.rgb);
        break;
    case K::clear:
        return QColor(Qt::transparent);
    case K::systemBackground:
        c = system.color(QPalette::Window);
        break;
    case K::secondarySystemBackground:
        c = system.color(QPalette::Base);
        break;
    case K::accent:
        c = accent;
        break;
    case K::separator:
        c = system.color(QPalette::Mid);
        break;
    case K::terminalBackground:
        c = system.color(QPalette::Base);
        break;
    case K::windowBackground:
        // The desktop has no high-contrast window colour of its own; the text background is the
        // more contrasting of its backgrounds.
        c = system.color(style.increasedContrast ? QPalette::Base : QPalette::Window);
        break;
    case K::white:
        c = QColor(Qt::white);
        break;
    case K::black:
        c = QColor(Qt::black);
        break;
    }
    // Scales the alpha the colour already has: an accent at 0.5 with opacity 0.5 ends at 0.25.
    c.setAlphaF(float(c.alphaF() * style.opacity));
    return c;
}

} // namespace SystemColors
