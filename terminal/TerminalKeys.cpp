#include "terminal/TerminalKeys.h"

#include <QRegularExpression>

namespace TerminalKeys {

bool keeps(const QString &sequence)
{
    static const QRegularExpression controlKey(QStringLiteral("^Ctrl\\+(Shift\\+)?([A-Z0-9]|Tab)$"));
    // Alt with a letter is the shells' Meta key (word moves, Alt+B, Alt+F), and the menus' letters.
    static const QRegularExpression altKey(QStringLiteral("^Alt\\+[0-9A-Z]$"));
    return controlKey.match(sequence).hasMatch() || altKey.match(sequence).hasMatch();
}

} // namespace TerminalKeys
