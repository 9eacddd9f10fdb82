#pragma once

#include "chat/transcript/ClipBudgets.h"

// The rules of the box that shows a long, maybe still growing, output: it holds the end of the
// text, is as tall as its lines up to a limit, and keeps following the end while the reader is
// near it.
namespace OutputBox {

// The box's height: min(visibleLines, max(1, shown lines)) lines, plus 8 points of inset above
// and below and 2 more.
double height(qint64 shownLines, int visibleLines, double lineHeight);
// The reader is at the end when no more than two lines of the text lie below the visible region.
bool atEnd(double visibleBottom, double textHeight, double lineHeight);

} // namespace OutputBox
