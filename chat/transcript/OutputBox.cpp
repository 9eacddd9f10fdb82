/*
 * Plain arithmetic on line counts and heights, without state.
 */
#include "chat/transcript/OutputBox.h"

#include <algorithm>

namespace OutputBox {

double height(qint64 shownLines, int visibleLines, double lineHeight)
{
    // An empty output keeps one line: at line height 15 it is 33 high.
    const qint64 lines = std::min<qint64>(visibleLines, std::max<qint64>(1, shownLines));
    return double(lines) * lineHeight + 16 + 2;
}

bool atEnd(double visibleBottom, double textHeight, double lineHeight)
{
    return visibleBottom >= textHeight - 2 * lineHeight;
}

} // namespace OutputBox
