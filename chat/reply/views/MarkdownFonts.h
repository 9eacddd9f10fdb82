#pragma once

// The fonts Markdown views derive from their text zoom: code in the monospaced design at the
// callout size, and semibold headings (18 points for levels 1 and 2, 14 deeper), both times the
// zoom. At a zoom of exactly 1 the code font is the callout style's own and follows the system's
// text size.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class MarkdownFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Font {
        double pointSize = 0;
        bool monospaced = false;
        bool semibold = false;
        // The text style's own font, which follows the system's text size.
        bool styleFont = false;
        bool operator==(const Font &) const = default;
    };

    explicit MarkdownFonts(QObject *parent = nullptr) : QObject(parent) {}

    static Font code(double zoom);
    static Font heading(int level, double zoom);

    // {pixelSize, monospaced, semibold, styleFont}.
    Q_INVOKABLE QVariantMap codeFont(double zoom) const;
    Q_INVOKABLE QVariantMap headingFont(int level, double zoom) const;
};
