#pragma once

#include "chat/reply/MarkdownBlockKind.h"

#include <QString>
#include <QStringList>

// The words of an agent's Markdown reply as plain text (list markers, task boxes and table cells
// kept, styling and link targets dropped), and what the copy row under a finished turn puts on
// the pasteboard.

// Blocks from the Markdown caches, converted one by one; empty results dropped, the rest joined
// with a blank line.
QString replyPlainText(const QString &markdown);
// One block at a list depth (0 at the top level).
QString blockPlainText(const MarkdownBlockKind &block, int depth);

// What the actions of a turn's copy row take, for the replies of the turn in order.
namespace TurnCopy {
// The copy button: each reply as plain text, joined with a blank line.
QString plainText(const QStringList &replies);
// "Copy as Markdown", and the text the "Select Text…" sheet shows as plain text: the replies as
// written, joined with a blank line.
QString markdown(const QStringList &replies);
} // namespace TurnCopy
