#pragma once

// The app's theme: the stored colour theme and appearance, whether the app draws dark, the
// accessibility settings views follow, and the shared colour sets of each theme and scheme.

#include "core/platform/DesktopBuses.h"
#include "ui/model/ThemeColor.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ColorSchemeWatcher;
class QJSEngine;
class QQmlEngine;
class SceneColors;
Q_MOC_INCLUDE("ui/SceneColors.h")

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Raw values kept in the user defaults "theme.color" and "theme.appearance".
    Q_PROPERTY(QString themeColor READ themeColorText WRITE setThemeColorText NOTIFY themeColorChanged)
    Q_PROPERTY(QString appearance READ appearanceText WRITE setAppearanceText NOTIFY appearanceChanged)
    // The desktop draws dark; and whether the app does (the appearance applied to it).
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY darkChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // The desktop offers no such settings: the app keeps its own.
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY increasedContrastChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QStringList themeColors READ themeColors CONSTANT)
    // The appearance choices as the settings offer them: {value: raw value, text: title}.
    Q_PROPERTY(QVariantList appearances READ appearances CONSTANT)
    // The colours of the stored theme in the applied appearance.
    Q_PROPERTY(SceneColors *colors READ colors NOTIFY colorsChanged)

public:
    static constexpr const char *reduceMotionKey = "accessibility.reduceMotion";
    static constexpr const char *increasedContrastKey = "accessibility.increasedContrast";

    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    ThemeColor themeColor() const { return m_themeColor; }
    QString themeColorText() const { return ThemeColors::rawValue(m_themeColor); }
    void setThemeColorText(const QString &raw);
    QString appearanceText() const;
    void setAppearanceText(const QString &raw);
    bool systemDark() const { return m_systemDark; }
    bool dark() const;
    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    QStringList themeColors() const;
    QVariantList appearances() const;
    SceneColors *colors();

    // The one colour set of a theme, scheme and contrast; lives as long as the theme.
    SceneColors *colorsFor(ThemeColor theme, bool dark, bool increasedContrast);
    Q_INVOKABLE SceneColors *colorsFor(const QString &theme, bool dark, bool increasedContrast);
    // The display name of a theme ("Fern"); the raw text unchanged when it names none.
    Q_INVOKABLE QString title(const QString &theme) const;
    // The swatch pickers draw: "grey", "solid" or "gradient", and its colours.
    Q_INVOKABLE QString swatchKind(const QString &theme) const;
    Q_INVOKABLE QVariantList swatchColors(const QString &theme) const;

    // The desktop's colours changed (also called by the app when it hears of it).
    void systemPaletteChanged();
    // Follows the desktop's light or dark preference from its settings portal from now on; where
    // the desktop says nothing, its palette tells. The app calls it once at start (tests don't, so
    // that the machine's desktop never decides what they see).
    void followDesktop(const DesktopBuses &buses = {});

Q_SIGNALS:
    void themeColorChanged();
    void appearanceChanged();
    void darkChanged();
    void increasedContrastChanged();
    void reduceMotionChanged();
    void colorsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Theme(QObject *parent = nullptr);
    void readDefaults();
    // Writes one of the theme's defaults and applies it.
    void store(const char *key, const QJsonValue &value);
    // The desktop's preference when its portal states one, else whether its palette is dark.
    bool desktopDark() const;

    ThemeColor m_themeColor = ThemeColor::neutral;
    int m_appearance = 0;
    bool m_systemDark = false;
    bool m_increasedContrast = false;
    bool m_reduceMotion = false;
    QHash<int, SceneColors *> m_colors;
    ColorSchemeWatcher *m_scheme = nullptr;
};
