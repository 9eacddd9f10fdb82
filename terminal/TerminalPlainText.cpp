#include "terminal/TerminalPlainText.h"

#include <QStringList>

QString terminalPlainText(const QByteArray &output, int maxLines)
{
    const QString text = QString::fromUtf8(output);
    QStringList lines;
    QString line;
    qsizetype column = 0; // where the next character goes in `line` (after a carriage return: 0)
    const auto put = [&](QChar c) {
        // A column the cursor moved past without writing reads as a space.
        while (line.size() < column)
            line.append(QLatin1Char(' '));
        if (column < line.size())
            line[column] = c;
        else
            line.append(c);
        ++column;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == 0x1b) {
            if (i + 1 >= n)
                break;
            const char16_t kind = text[i + 1].unicode();
            if (kind == '[') {
                // CSI: parameters and intermediates up to a final byte from @ to ~.
                qsizetype j = i + 2;
                while (j < n && !(text[j].unicode() >= 0x40 && text[j].unicode() <= 0x7e))
                    ++j;
                // Programs that draw their screen move the cursor along a line instead of writing
                // spaces: those moves are kept (forward, back, to a column); the rest only style.
                if (j < n) {
                    bool numeric = false;
                    const int count = text.mid(i + 2, j - i - 2).toInt(&numeric);
                    const qsizetype by = numeric && count > 0 ? count : 1;
                    constexpr qsizetype widest = 1000;
                    switch (text[j].unicode()) {
                    case 'C':
                        column = qMin(column + by, widest);
                        break;
                    case 'D':
                        column = qMax<qsizetype>(0, column - by);
                        break;
                    case 'G':
                        column = qMin(by - 1, widest);
                        break;
                    default:
                        break;
                    }
                }
                i = j;
            } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
                // OSC and the other strings: up to BEL or ESC backslash.
                qsizetype j = i + 2;
                while (j < n && text[j].unicode() != 0x07 && !(text[j].unicode() == 0x1b && j + 1 < n && text[j + 1] == u'\\'))
                    ++j;
                i = (j < n && text[j].unicode() == 0x1b) ? j + 1 : j;
            } else {
                i += 1; // a two-character escape
            }
            continue;
        }
        if (u == '\n') {
            lines.append(line);
            line.clear();
            column = 0;
        } else if (u == '\r') {
            column = 0;
        } else if (u == '\b') {
            column = qMax<qsizetype>(0, column - 1);
        } else if (u == '\t') {
            do
                put(QLatin1Char(' '));
            while (column % 8 != 0);
        } else if (c.category() != QChar::Other_Control) {
            put(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    for (QString &l : lines) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    if (maxLines > 0 && lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines.join(QLatin1Char('\n'));
}
