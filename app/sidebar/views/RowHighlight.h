#pragma once

// The highlight behind a sidebar row: a faint wash while the row is hovered; for the selected
// row under a colour theme, the theme's selection gradient (or its accent fill) with the text in
// the theme's on-accent colour. A selected row without a theme palette shows the list's own
// selection, which this list draws itself as a grey wash stronger than the hover's.

#include "ui/model/ThemeColor.h"

#include <QColor>
#include <QList>

struct RowHighlight {
    // 1 while shown, 0 while hidden; views ease between them over 0.1 s.
    double opacity = 0;
    // The fill: a gradient from the top-leading to the bottom-trailing corner through `gradient`
    // when it has colours, else `fill`.
    QList<QColor> gradient;
    QColor fill;
    // The text takes the on-accent colour (at 1, 0.85 and 0.6 for the three text levels).
    bool onAccentText = false;
    QColor onAccent;

    // `lit`: hovered (or made to look hovered); `selected`: the row is the current item;
    // `primary`: the scheme's primary text colour.
    static RowHighlight make(bool lit, bool selected, ThemeColor theme, bool dark, const QColor &primary);

    bool operator==(const RowHighlight &) const = default;
};
