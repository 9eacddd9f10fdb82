#pragma once

#include <QStringView>

// Counting user-perceived characters (grapheme clusters) of a text, as the interface counts them.
qsizetype characterCount(QStringView text);
