/*
 * Offers QML and C++ one set of colours for a fixed theme, scheme and contrast. Surfaces, accent
 * and main text are read from fields that refresh() fills; fainter text and fills are derived from
 * the text colour on each read; control roles come out of a stored QPalette. Properties that
 * follow from the three inputs alone are CONSTANT, while the colours share the one changed()
 * signal. A new stored colour therefore needs a field, a line in refresh() and a property.
 */
#pragma once

// Every colour a view draws under one theme, colour scheme and contrast: the surfaces, the text
// colours and the roles of the controls' palette.

#include "ui/model/NamedColors.h"
#include "ui/model/ThemeColor.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

// The inputs have no setters, so another theme, scheme or contrast takes another object; only the
// system's colours can change under an existing one.
class SceneColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from Env.colors")

    Q_PROPERTY(QString themeColor READ themeColorText CONSTANT)
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(bool increasedContrast READ increasedContrast CONSTANT)
    Q_PROPERTY(bool hasPalette READ hasPalette CONSTANT)

    // Surfaces.
    Q_PROPERTY(QColor canvas READ canvas NOTIFY changed)
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor bubble READ bubble NOTIFY changed)
    Q_PROPERTY(QColor sidebar READ sidebar NOTIFY changed)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor control READ control NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    Q_PROPERTY(QColor terminal READ terminal NOTIFY changed)
    // Backgrounds built on them.
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor sidebarTint READ sidebarTint NOTIFY changed)
    Q_PROPERTY(bool hidesScrollBackground READ hidesScrollBackground CONSTANT)
    // Text and the scene's accent.
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    // The fainter text styles, fills and the hover highlight, over the text colour.
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY changed)
    Q_PROPERTY(QColor quaternaryText READ quaternaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryFill READ secondaryFill NOTIFY changed)
    Q_PROPERTY(QColor tertiaryFill READ tertiaryFill NOTIFY changed)
    Q_PROPERTY(QColor hoverHighlight READ hoverHighlight NOTIFY changed)
    // The colours of states and marks, and of find matches.
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor findMatch READ findMatch NOTIFY changed)
    Q_PROPERTY(QColor findCurrent READ findCurrent NOTIFY changed)
    // The controls' palette (Fusion draws with these).
    Q_PROPERTY(QColor window READ window NOTIFY changed)
    Q_PROPERTY(QColor windowText READ windowText NOTIFY changed)
    Q_PROPERTY(QColor base READ base NOTIFY changed)
    Q_PROPERTY(QColor alternateBase READ alternateBase NOTIFY changed)
    Q_PROPERTY(QColor button READ button NOTIFY changed)
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor highlightedText READ highlightedText NOTIFY changed)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY changed)
    Q_PROPERTY(QColor light READ light NOTIFY changed)
    Q_PROPERTY(QColor midlight READ midlight NOTIFY changed)
    Q_PROPERTY(QColor mid READ mid NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor darkShade READ darkShade NOTIFY changed)

public:
    // Fills every colour before it returns, so the getters are valid at once and no call to
    // refresh() is needed first.
    SceneColors(ThemeColor theme, bool dark, bool increasedContrast, QObject *parent = nullptr);

    ThemeColor themeColor() const { return m_theme; }
    QString themeColorText() const { return ThemeColors::rawValue(m_theme); }
    bool dark() const { return m_dark; }
    bool increasedContrast() const { return m_increasedContrast; }
    // Goes by the theme itself, not by the optional that refresh() gets from ThemePalette::make,
    // so the two have to agree that neutral alone has no palette.
    bool hasPalette() const { return m_theme != ThemeColor::neutral; }

    // This getter and those down to sidebarTint() return what the last refresh() stored and
    // compute nothing, so they cost little in bindings.
    QColor canvas() const { return m_canvas; }
    QColor page() const { return m_page; }
    QColor field() const { return m_field; }
    QColor card() const { return m_card; }
    QColor bubble() const { return m_bubble; }
    QColor sidebar() const { return m_sidebar; }
    QColor accentFill() const { return m_accentFill; }
    QColor onAccent() const { return m_onAccent; }
    QColor control() const { return m_control; }
    QColor separator() const { return m_separator; }
    QColor terminal() const { return m_terminal; }
    QColor windowBackground() const { return m_windowBackground; }
    QColor sidebarTint() const { return m_sidebarTint; }
    bool hidesScrollBackground() const;
    // Also the palette's highlight, and an input to each surface that refresh() resolves.
    QColor accent() const { return m_accent; }
    QColor text() const { return m_text; }
    QColor secondaryText() const { return m_secondaryText; }
    // Derived from m_text on each read, as are the four below, so they follow a refresh without
    // fields of their own. The constants are factors on the text's alpha, not colours.
    QColor tertiaryText() const { return overText(NamedColors::tertiaryText); }
    QColor quaternaryText() const { return overText(NamedColors::quaternaryText); }
    QColor secondaryFill() const { return overText(NamedColors::secondaryFill); }
    QColor tertiaryFill() const { return overText(NamedColors::tertiaryFill); }
    QColor hoverHighlight() const { return overText(NamedColors::hoverHighlight); }
    // Looked up by scheme alone: the theme has no effect on green, red, orange or findMatch, and
    // findCurrent is the same in dark and light.
    QColor green() const;
    QColor red() const;
    QColor orange() const;
    QColor findMatch() const;
    QColor findCurrent() const;
    // A named tint of the transcript ("primary", "secondary", "tertiary", "accent", "green",
    // "red", "orange"); the text colour for any other name.
    Q_INVOKABLE QColor tint(const QString &name) const;
    // The colour with its opacity multiplied.
    Q_INVOKABLE QColor faded(const QColor &color, double opacity) const;

    // With a theme palette this equals windowBackground(); without one it is the system's own
    // window colour, and the two may differ.
    QColor window() const { return m_controls.color(QPalette::Window); }
    QColor windowText() const { return m_controls.color(QPalette::WindowText); }
    QColor base() const { return m_controls.color(QPalette::Base); }
    // Under a theme palette this role, button() and the tooltip background share the card colour.
    QColor alternateBase() const { return m_controls.color(QPalette::AlternateBase); }
    QColor button() const { return m_controls.color(QPalette::Button); }
    QColor buttonText() const { return m_controls.color(QPalette::ButtonText); }
    QColor highlight() const { return m_controls.color(QPalette::Highlight); }
    // Becomes onAccent() only under a theme palette. Without one it stays the system's, although
    // the highlight behind it is the accent.
    QColor highlightedText() const { return m_controls.color(QPalette::HighlightedText); }
    QColor placeholderText() const { return m_controls.color(QPalette::PlaceholderText); }
    // This role, midlight, shadow and darkShade are not overridden in refresh(), so they are the
    // system's under every theme.
    QColor light() const { return m_controls.color(QPalette::Light); }
    QColor midlight() const { return m_controls.color(QPalette::Midlight); }
    // Under a theme palette this is the separator colour, unlike the other shades around it.
    QColor mid() const { return m_controls.color(QPalette::Mid); }
    QColor shadow() const { return m_controls.color(QPalette::Shadow); }
    // The palette's Dark role needs another name here because `dark` is already the flag for the
    // scheme.
    QColor darkShade() const { return m_controls.color(QPalette::Dark); }
    // A reference to the stored palette, not a snapshot: refresh() changes what it shows, and it
    // lasts only as long as this object. Copy it to keep it.
    const QPalette &controls() const { return m_controls; }

    // Recomputes everything that comes from the desktop's colours.
    void refresh();

Q_SIGNALS:
    // Shared by all the colours, so one emission makes bindings on each of them read again. It
    // carries no hint of which colour differs and is sent even when none does.
    void changed();

private:
    // Expects a factor from 0 to 1; 1 gives the text colour itself.
    QColor overText(double opacity) const;

    // Set in the constructor and not written again. The CONSTANT properties rely on that, since
    // QML would not be told of a change.
    ThemeColor m_theme;
    bool m_dark;
    bool m_increasedContrast;
    // Written only by refresh(), with m_accent first among them because the surfaces are resolved
    // against it.
    QColor m_canvas, m_page, m_field, m_card, m_bubble, m_sidebar, m_accentFill, m_onAccent, m_control, m_separator, m_terminal,
        m_windowBackground, m_sidebarTint, m_accent, m_text, m_secondaryText;
    // Starts as a copy of the system palette on each refresh, so overrides from the last one do
    // not linger.
    QPalette m_controls;
};
