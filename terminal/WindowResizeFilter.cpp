/*
 * Takes requests to resize the window (ESC [ 8 ; rows ; cols t) out of terminal output and passes
 * all other bytes on in order. Output comes in arbitrary pieces, so a sequence cut off at the end
 * of one is held back and put in front of the next; one filter must therefore see a single stream,
 * in order.
 */
#include "terminal/WindowResizeFilter.h"

namespace {
constexpr char escape = 0x1b;

enum class Sequence { other, resize, incomplete };

// Looks at the sequence that starts with the ESC at `start`; `end` is set past a resize request.
Sequence examine(const QByteArray &data, qsizetype start, qsizetype &end)
{
    const qsizetype size = data.size();
    if (start + 1 >= size)
        return Sequence::incomplete;
    if (data[start + 1] != '[')
        return Sequence::other;
    int parameters = 1;
    QByteArray first;
    for (qsizetype at = start + 2; at < size; ++at) {
        const char byte = data[at];
        const bool digit = byte >= '0' && byte <= '9';
        if (digit || byte == ';') {
            // Digits of the first parameter are enough to recognise the request; later parameters
            // are just counted.
            if (digit && parameters == 1)
                first += byte;
            if (byte == ';')
                ++parameters;
            // Limits how much an unfinished sequence can hold back: a longer run is passed on as
            // ordinary output.
            if (at - start > WindowResizeFilter::maxParameterBytes)
                return Sequence::other;
            continue;
        }
        if (byte == 't' && parameters == 3 && first == "8") {
            end = at + 1;
            return Sequence::resize;
        }
        return Sequence::other;
    }
    return Sequence::incomplete;
}
} // namespace

QByteArray WindowResizeFilter::filter(const QByteArray &bytes)
{
    QByteArray data = m_held.isEmpty() ? bytes : m_held + bytes;
    m_held.clear();
    if (!data.contains(escape))
        return data;
    QByteArray out;
    out.reserve(data.size());
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype next = data.indexOf(escape, at);
        if (next < 0) {
            out.append(data.constData() + at, data.size() - at);
            break;
        }
        out.append(data.constData() + at, next - at);
        qsizetype end = next;
        switch (examine(data, next, end)) {
        case Sequence::resize:
            at = end;
            break;
        case Sequence::incomplete:
            // "ab", ESC, "[8;4" returns "ab" and holds the rest; a following "0;120tcd" then
            // returns "cd".
            m_held = data.mid(next);
            return out;
        case Sequence::other:
            // Copying the ESC alone lets the scan resume right behind it, so another ESC inside
            // the sequence is still examined.
            out += escape;
            at = next + 1;
            break;
        }
    }
    return out;
}
