/*
 * Decodes a server's bytes by hand, because Qt's converter would replace malformed bytes and lose
 * their values. `sequenceAt` judges one sequence at a time; `fromBytes` turns what it refuses into
 * single characters from U+DC80 up, and `toBytes` and `shown` look for that range through
 * `isKept`.
 */
#include "core/ssh/RemoteNames.h"

namespace {
constexpr char16_t keptFirst = 0xDC80;
constexpr char16_t keptLast = 0xDCFF;

bool isKept(QChar c)
{
    return c.unicode() >= keptFirst && c.unicode() <= keptLast;
}

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when there is none.
int sequenceAt(const unsigned char *s, qsizetype at, qsizetype size, char32_t &code)
{
    const unsigned char lead = s[at];
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are missing because they could only begin overlong forms, and F5 and above would
    // pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = s[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone does not settle these: E0 80 80 gives 0, below the 0x800 a three-byte
    // form needs, and ED B2 80 gives the surrogate U+DC80. Both are refused, and `fromBytes` keeps
    // their bytes one by one.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}
} // namespace

namespace remote_names {

QString fromBytes(const char *bytes, qsizetype size)
{
    QString text;
    text.reserve(size);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype at = 0; at < size;) {
        char32_t code = 0;
        const int length = sequenceAt(s, at, size, code);
        if (length == 0) {
            // Only bytes from 0x80 up get here, so the subtraction can't go below zero: FF becomes
            // U+DCFF.
            text.append(QChar(char16_t(keptFirst + (s[at] - 0x80))));
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            text.append(QChar::highSurrogate(code));
            text.append(QChar::lowSurrogate(code));
        } else {
            text.append(QChar(char16_t(code)));
        }
        at += length;
    }
    return text;
}

QByteArray toBytes(const QString &text)
{
    if (!holdsBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    // One pass beyond the end writes the text after the last kept character.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isKept(text[i]))
            continue;
        bytes.append(QStringView(text).mid(runStart, i - runStart).toUtf8());
        if (i < text.size())
            bytes.append(char(0x80 + (text[i].unicode() - keptFirst)));
        runStart = i + 1;
    }
    return bytes;
}

QString shown(const QString &text)
{
    if (!holdsBytes(text))
        return text;
    QString out = text;
    for (QChar &c : out)
        if (isKept(c))
            c = QChar::ReplacementCharacter;
    return out;
}

bool holdsBytes(const QString &text)
{
    for (const QChar c : text)
        if (isKept(c))
            return true;
    return false;
}

} // namespace remote_names
