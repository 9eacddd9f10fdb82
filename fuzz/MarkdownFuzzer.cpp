// libFuzzer harness for the Markdown of agent replies: any bytes, read as UTF-8 text, must parse
// into blocks (never a crash, a hang or an exception), and the blocks must compare equal to
// themselves, hash and be measured.

#include "chat/reply/MarkdownParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<MarkdownBlockKind> blocks = MarkdownParser::parse(text);
    volatile size_t hash = 0;
    for (const MarkdownBlockKind &block : blocks)
        hash = qHash(block, hash);
    volatile qsizetype bytes = approximateBytes(blocks);
    (void)bytes;
    if (!(blocks == blocks))
        __builtin_trap();
    return 0;
}
