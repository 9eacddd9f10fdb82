/*
 * Works out the colours of one theme, scheme and contrast and keeps them for the getters. The
 * constructor stores the three inputs and calls refresh(), which resolves the accent, then the
 * surfaces and text, and last the controls' palette built from them. Calling refresh() again takes
 * in new system colours for the same inputs. State and find colours are looked up on each read
 * instead.
 */
#include "ui/SceneColors.h"

#include "ui/SystemColors.h"
#include "ui/model/ThemePalette.h"
#include "ui/model/ThemedStyles.h"

SceneColors::SceneColors(ThemeColor theme, bool dark, bool increasedContrast, QObject *parent)
    : QObject(parent), m_theme(theme), m_dark(dark), m_increasedContrast(increasedContrast)
{
    refresh();
}

bool SceneColors::hidesScrollBackground() const
{
    // Depends only on the theme and scheme, which stay fixed, so it needs no part in refresh().
    return Surfaces::canvasBackground(m_theme, m_dark).hidesScrollBackground;
}

void SceneColors::refresh()
{
    const QPalette system = SystemColors::palette(m_dark);
    // Empty when the theme brings no palette of its own; text and control colours then come from
    // the system.
    const auto palette = ThemePalette::make(m_dark, m_theme);
    // Has to come before the surfaces: resolve() reads m_accent at each call, so a later
    // assignment would give them the previous accent.
    m_accent = SystemColors::fromRgb(ThemedStyles::accent(m_theme, m_dark));
    const auto resolve = [&](Surface surface) {
        return SystemColors::color(Surfaces::resolve(surface, m_theme, m_dark), m_dark, m_accent);
    };
    m_canvas = resolve(Surface::canvas);
    m_page = resolve(Surface::page);
    m_field = resolve(Surface::field);
    m_card = resolve(Surface::card);
    m_bubble = resolve(Surface::bubble);
    m_sidebar = resolve(Surface::sidebar);
    m_accentFill = resolve(Surface::accentFill);
    m_onAccent = resolve(Surface::onAccent);
    m_control = resolve(Surface::control);
    m_separator = resolve(Surface::separator);
    m_terminal = resolve(Surface::terminal);
    m_windowBackground = SystemColors::color(Surfaces::windowBackground(m_dark, m_theme, m_increasedContrast), m_dark, m_accent);
    m_sidebarTint = SystemColors::color(Surfaces::sidebarTint(m_theme, m_dark), m_dark, m_accent);
    m_text = palette ? SystemColors::fromRgb(palette->text) : system.color(QPalette::WindowText);
    m_secondaryText = palette ? SystemColors::fromRgb(palette->secondaryText) : system.color(QPalette::PlaceholderText);

    m_controls = system;
    // Set with or without a theme palette, so selections follow the accent in both cases.
    m_controls.setColor(QPalette::Highlight, m_accent);
    if (palette) {
        m_controls.setColor(QPalette::Window, m_windowBackground);
        // Set for the active and inactive groups only, so disabled controls keep the system's text
        // colours. The calls below name no group and change all three.
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
            m_controls.setColor(QPalette::Active, role, m_text);
            m_controls.setColor(QPalette::Inactive, role, m_text);
        }
        m_controls.setColor(QPalette::Base, m_field);
        m_controls.setColor(QPalette::AlternateBase, m_card);
        m_controls.setColor(QPalette::Button, m_card);
        m_controls.setColor(QPalette::ToolTipBase, m_card);
        m_controls.setColor(QPalette::PlaceholderText, m_secondaryText);
        m_controls.setColor(QPalette::HighlightedText, m_onAccent);
        m_controls.setColor(QPalette::Mid, m_separator);
    }
    // Sent once, after the last field is written, so no reader sees a mix of old and new colours.
    Q_EMIT changed();
}

QColor SceneColors::overText(double opacity) const
{
    QColor c = m_text;
    // Multiplies the alpha the text already has: 0.8 at an opacity of 0.5 gives 0.4.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor SceneColors::green() const
{
    return SystemColors::fromRgb(NamedColors::green(m_dark));
}

QColor SceneColors::red() const
{
    return SystemColors::fromRgb(NamedColors::red(m_dark));
}

QColor SceneColors::orange() const
{
    return SystemColors::fromRgb(NamedColors::orange(m_dark));
}

QColor SceneColors::findMatch() const
{
    QColor c = SystemColors::fromRgb(NamedColors::yellow(m_dark));
    // Replaces the alpha here, where overText() and faded() multiply it.
    c.setAlphaF(float(NamedColors::findMatchOpacity));
    return c;
}

QColor SceneColors::findCurrent() const
{
    return SystemColors::fromRgb(NamedColors::findCurrent);
}

QColor SceneColors::tint(const QString &name) const
{
    if (name == QLatin1String("secondary"))
        return m_secondaryText;
    if (name == QLatin1String("tertiary"))
        return tertiaryText();
    if (name == QLatin1String("accent"))
        return m_accent;
    if (name == QLatin1String("green"))
        return green();
    if (name == QLatin1String("red"))
        return red();
    if (name == QLatin1String("orange"))
        return orange();
    // "primary" ends here too, along with names that are not known.
    return m_text;
}

QColor SceneColors::faded(const QColor &color, double opacity) const
{
    QColor c = color;
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}
