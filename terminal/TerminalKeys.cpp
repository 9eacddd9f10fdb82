#include "terminal/TerminalKeys.h"

#include <QRegularExpression>

namespace TerminalKeys {

bool keeps(const QString &sequence)
{
    static const QRegularExpression controlKey(QStringLiteral("^Ctrl\\+(Shift\\+)?([A-Z0-9]|Tab)$"));
    static const QRegularExpression altDigit(QStringLiteral("^Alt\\+[0-9]$"));
    return controlKey.match(sequence).hasMatch() || altDigit.match(sequence).hasMatch();
}

} // namespace TerminalKeys
