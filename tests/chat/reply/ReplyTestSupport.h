#pragma once

// Shared helpers of the reply rendering tests: readable values and short block builders.

#include "chat/reply/MarkdownBlockKind.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[';
    for (const QString &text : list)
        *out << '"' << text.toStdString() << "\" ";
    *out << ']';
}

namespace reply_test {

inline AttributedText plain(const QString &text)
{
    return AttributedText(text);
}

inline MarkdownBlockKind paragraph(const QString &text)
{
    return MarkdownBlockKind::Paragraph{plain(text)};
}

// The blocks as an outline of kinds and plain texts, one line per block, for compact expectations.
QString outline(const QList<MarkdownBlockKind> &blocks, int depth = 0);

} // namespace reply_test
