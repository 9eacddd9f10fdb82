#pragma once

// The sidebar's look for QML: the colours its marks are named by and the rows' highlight.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class SidebarLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SidebarLook(QObject *parent = nullptr);

    // A named colour of the marks: "orange", "red", "green" (the system's, per scheme), "tint"
    // (the given accent) or "secondary" (the given secondary colour).
    Q_INVOKABLE QColor color(const QString &name, bool dark, const QColor &accent, const QColor &secondary) const;
    // The highlight of a row: {opacity, fill, gradient (colours), onAccentText, onAccent}.
    Q_INVOKABLE QVariantMap highlight(bool lit, bool selected, const QString &theme, bool dark, const QColor &primary) const;
    // The signed-in account avatar's gradient, top-leading to bottom-trailing, and its initial's
    // colour: {colors, onAvatar}; the theme's avatar colours, else a fixed green gradient and white.
    Q_INVOKABLE QVariantMap avatar(const QString &theme, bool dark) const;
    // A colour at an opacity.
    Q_INVOKABLE QColor faded(const QColor &color, double opacity) const;
};
