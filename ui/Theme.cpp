/*
 * Holds the theme state that QML binds to and hands out the matching colour sets. The setters only
 * write to the defaults; readDefaults() is the one place that takes the stored values into the
 * members and emits what changed. The desktop's side comes in through systemPaletteChanged(),
 * called for palette events and by the scheme watcher. Both paths end in dark(), which combines
 * the appearance with m_systemDark, and colors() picks a cached set from the result.
 */
#include "ui/Theme.h"

#include "ui/SystemColors.h"
#include "ui/SceneColors.h"
#include "ui/model/ThemeAppearance.h"

#include "core/Defaults.h"
#include "core/platform/ColorSchemeWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>

Theme::Theme(QObject *parent) : QObject(parent)
{
    // Must come before readDefaults(), which calls dark() and so needs m_systemDark. No watcher
    // exists yet, so the palette decides here.
    m_systemDark = desktopDark();
    readDefaults();
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(ThemeColors::defaultsKey) || key == QLatin1String(ThemeAppearances::defaultsKey)
            || key == QLatin1String(reduceMotionKey) || key == QLatin1String(increasedContrastKey))
            readDefaults();
    });
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

Theme *Theme::instance()
{
    // Created by the first call, which should come after the application object exists: that
    // object becomes the parent, and the constructor installs the event filter on it.
    static Theme *theme = new Theme(QCoreApplication::instance());
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // C++ code shares this object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::readDefaults()
{
    const Defaults &defaults = Defaults::shared();
    // Taken before the members change, as dark() is computed from them and the old answer would be
    // lost.
    const bool wasDark = dark();
    const ThemeColor color = ThemeColors::stored(defaults);
    const int appearance = int(ThemeAppearances::stored(defaults));
    const bool reduce = defaults.boolValue(QString::fromLatin1(reduceMotionKey)).value_or(false);
    const bool contrast = defaults.boolValue(QString::fromLatin1(increasedContrastKey)).value_or(false);
    const bool colorChanged = color != m_themeColor;
    const bool appearanceChanged_ = appearance != m_appearance;
    const bool contrastChanged = contrast != m_increasedContrast;
    m_themeColor = color;
    m_appearance = appearance;
    m_increasedContrast = contrast;
    // The signals start only after colour, appearance and contrast are all set, so a handler that
    // reads colors() gets the set for the new values, not a mixture. An appearance change that
    // leaves dark() as it was emits appearanceChanged but not colorsChanged.
    if (colorChanged)
        Q_EMIT themeColorChanged();
    if (appearanceChanged_)
        Q_EMIT appearanceChanged();
    if (dark() != wasDark)
        Q_EMIT darkChanged();
    if (contrastChanged)
        Q_EMIT increasedContrastChanged();
    if (reduce != m_reduceMotion) {
        m_reduceMotion = reduce;
        Q_EMIT reduceMotionChanged();
    }
    if (colorChanged || dark() != wasDark || contrastChanged)
        Q_EMIT colorsChanged();
}

// When setValue() has already led to a re-read through the changed signal, the second one finds no
// differences and emits nothing.
void Theme::store(const char *key, const QJsonValue &value)
{
    Defaults::shared().setValue(QString::fromLatin1(key), value);
    // Applied at once, also where the shared defaults were replaced after the theme began
    // listening to them (tests give each profile its own).
    readDefaults();
}

void Theme::setThemeColorText(const QString &raw)
{
    store(ThemeColors::defaultsKey, raw);
}

QString Theme::appearanceText() const
{
    return ThemeAppearances::rawValue(ThemeAppearance(m_appearance));
}

void Theme::setAppearanceText(const QString &raw)
{
    store(ThemeAppearances::defaultsKey, raw);
}

bool Theme::dark() const
{
    return ThemeAppearances::isDark(ThemeAppearance(m_appearance), m_systemDark);
}

void Theme::setIncreasedContrast(bool on)
{
    store(increasedContrastKey, on);
}

void Theme::setReduceMotion(bool on)
{
    store(reduceMotionKey, on);
}

QStringList Theme::themeColors() const
{
    QStringList out;
    for (ThemeColor color : ThemeColors::all())
        out.append(ThemeColors::rawValue(color));
    return out;
}

QVariantList Theme::appearances() const
{
    QVariantList out;
    for (ThemeAppearance appearance : ThemeAppearances::all())
        out.append(QVariantMap{{QStringLiteral("value"), ThemeAppearances::rawValue(appearance)},
                               {QStringLiteral("text"), ThemeAppearances::title(appearance)}});
    return out;
}

SceneColors *Theme::colors()
{
    return colorsFor(m_themeColor, dark(), m_increasedContrast);
}

SceneColors *Theme::colorsFor(ThemeColor theme, bool isDark, bool increasedContrast)
{
    // Packs the three choices into one number without collisions: a theme of value 2, dark, with
    // increased contrast gives 2 * 4 + 2 + 1 = 11.
    const int key = int(theme) * 4 + (isDark ? 2 : 0) + (increasedContrast ? 1 : 0);
    // A reference into the hash, null for a new key, so the assignment below also stores the set.
    SceneColors *&colors = m_colors[key];
    if (!colors) {
        colors = new SceneColors(theme, isDark, increasedContrast, this);
        QJSEngine::setObjectOwnership(colors, QJSEngine::CppOwnership);
    }
    return colors;
}

SceneColors *Theme::colorsFor(const QString &theme, bool isDark, bool increasedContrast)
{
    return colorsFor(ThemeColors::fromRaw(theme).value_or(ThemeColor::neutral), isDark, increasedContrast);
}

QString Theme::title(const QString &theme) const
{
    const auto color = ThemeColors::fromRaw(theme);
    return color ? ThemeColors::title(*color) : theme;
}

// Text that names no theme gets the neutral swatch here and in swatchColors(), whereas title()
// returns it unchanged.
QString Theme::swatchKind(const QString &theme) const
{
    switch (ThemeColors::swatch(ThemeColors::fromRaw(theme).value_or(ThemeColor::neutral)).kind) {
    case ThemeSwatch::Kind::grey:
        return QStringLiteral("grey");
    case ThemeSwatch::Kind::solid:
        return QStringLiteral("solid");
    case ThemeSwatch::Kind::gradient:
        return QStringLiteral("gradient");
    }
    return QStringLiteral("solid");
}

QVariantList Theme::swatchColors(const QString &theme) const
{
    const ThemeSwatch swatch = ThemeColors::swatch(ThemeColors::fromRaw(theme).value_or(ThemeColor::neutral));
    QVariantList out;
    // A grey swatch has its level rather than an RGB value, so its colour is built from that level
    // in all three channels.
    if (swatch.kind == ThemeSwatch::Kind::grey)
        out.append(QColor::fromRgbF(float(swatch.whiteLevel), float(swatch.whiteLevel), float(swatch.whiteLevel)));
    for (quint32 rgb : swatch.colors)
        out.append(SystemColors::fromRgb(rgb));
    return out;
}

bool Theme::desktopDark() const
{
    // Tests whether a preference exists, not its value: a stated preference for light wins over a
    // dark palette.
    if (m_scheme)
        if (const auto preference = m_scheme->prefersDark())
            return *preference;
    return SystemColors::isDark(QGuiApplication::palette());
}

void Theme::followDesktop(const DesktopBuses &buses)
{
    // Later calls do nothing, and their buses are ignored.
    if (m_scheme)
        return;
    m_scheme = new ColorSchemeWatcher(buses, this);
    // Connected before start(), so a change reported while starting is not missed.
    connect(m_scheme, &ColorSchemeWatcher::changed, this, &Theme::systemPaletteChanged);
    m_scheme->start();
}

void Theme::systemPaletteChanged()
{
    const bool wasDark = dark();
    const bool wasSystemDark = m_systemDark;
    m_systemDark = desktopDark();
    // The cached sets are refreshed in place and before the signals, so pointers held by views
    // stay valid and handlers read the new colours.
    for (SceneColors *colors : std::as_const(m_colors))
        colors->refresh();
    // systemDark and dark share this signal, so a change of either one sends it. colorsChanged is
    // needed only when colors() would return another set.
    if (dark() != wasDark || m_systemDark != wasSystemDark)
        Q_EMIT darkChanged();
    if (dark() != wasDark)
        Q_EMIT colorsChanged();
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the check of
    // watched. The event is passed on, not consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        systemPaletteChanged();
    return QObject::eventFilter(watched, event);
}
