#pragma once

// The zoom steps of documents and web pages, and the one text zoom every Markdown and code
// document shares, kept under "document.textZoom" (1.0 is the normal size).

#include <QList>
#include <QString>

class Defaults;

namespace DocumentZoom {

// 0.5 … 3.0, ascending.
const QList<double> &ladder();
// The first step above `zoom` (a hair below a step counts as that step); `zoom` at the top.
double nextStepAbove(double zoom);
// The first step below `zoom`; `zoom` at the bottom.
double nextStepBelow(double zoom);

// The key the text zoom is kept under.
QString textZoomKey();
// The stored text zoom; 1.0 when none is stored or it is not a positive number.
double textZoom(Defaults &defaults);
void setTextZoom(Defaults &defaults, double zoom);

} // namespace DocumentZoom
