#pragma once

// The layout and style rules of the shared controls, for QML: sheet frames, popover placement,
// primary buttons, segmented pickers, text-style fonts and pane layouts.

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(double sheetTitleSidePadding READ sheetTitleSidePadding CONSTANT)
    Q_PROPERTY(double sheetTitleTopPadding READ sheetTitleTopPadding CONSTANT)
    // The layout spring's response in milliseconds.
    Q_PROPERTY(int springMilliseconds READ springMilliseconds CONSTANT)
    // Disclosures' spring response and a capsule's hover fade, in milliseconds.
    Q_PROPERTY(int disclosureMilliseconds READ disclosureMilliseconds CONSTANT)
    Q_PROPERTY(int capsuleFadeMilliseconds READ capsuleFadeMilliseconds CONSTANT)
    // How often a pulsing icon is redrawn, in milliseconds.
    Q_PROPERTY(int pulseFrameMilliseconds READ pulseFrameMilliseconds CONSTANT)
    // The system's fixed-width font family.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
    // The fill of a prominent destructive button.
    Q_PROPERTY(QColor destructiveColor READ destructiveColor CONSTANT)

public:
    explicit Look(QObject *parent = nullptr);

    double sheetTitleSidePadding() const;
    double sheetTitleTopPadding() const;
    int springMilliseconds() const;
    int disclosureMilliseconds() const;
    int capsuleFadeMilliseconds() const;
    int pulseFrameMilliseconds() const;
    QString fixedFontFamily() const;
    QColor destructiveColor() const;

    // {width, height, stackX, stackY, stackWidth, stackHeight} of a sheet; `maximumHeight` is
    // the room its window has (0: no bound).
    Q_INVOKABLE QVariantMap sheetFrame(double width, double minimumHeight, double stackWidth, double stackHeight,
                                       bool fillsHeight, double maximumHeight = 0) const;
    // {x, y, edge} of a popover; edge is "top", "bottom", "leading" or "trailing".
    Q_INVOKABLE QVariantMap placePopover(const QRectF &anchor, const QSizeF &size, const QRectF &bounds,
                                         const QString &preferredEdge, double gap) const;
    // {themed, tint, labelOnAccent, returnShortcut} of a primary button.
    Q_INVOKABLE QVariantMap primaryButton(const QString &theme, bool dark, bool destructive, bool windowActive,
                                          bool isDefault) const;
    Q_INVOKABLE bool confirmUsesPrimaryStyle(const QString &theme) const;
    // {pixelSize, semibold, styleFont} of a text style ("headline", "caption", …) at a scale.
    Q_INVOKABLE QVariantMap scaledFont(const QString &style, double scale) const;
    // {opacity, scale} of a pulsing icon at a time in seconds; full strength in screenshot mode.
    Q_INVOKABLE QVariantMap pulse(double seconds, bool reduceMotion, bool screenshotMode) const;
    // A size following the sidebar scale.
    Q_INVOKABLE double sidebarScaled(double base, double scale) const;
    Q_INVOKABLE QString paneLayoutTitle(const QString &layout) const;
    Q_INVOKABLE QString paneLayoutShortcut(const QString &layout) const;
    Q_INVOKABLE QStringList paneLayoutOthers(const QString &layout) const;
    // The layout on screen for a pane's visibility and a window's preset text.
    Q_INVOKABLE QString currentPaneLayout(bool paneShown, const QString &presetText) const;
};
