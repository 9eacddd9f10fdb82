// libFuzzer harness for the check of a chat picture's first bytes: any bytes must read as no
// picture or as one of the four formats with a size that is not empty, without reading outside
// them.

#include "chat/window/PictureHeader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The fuzzer's own buffer, of exactly the input's length: a read past its end is the
    // sanitizer's finding.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<PictureHeader> header = PictureHeader::read(bytes);
    if (header && (header->size.isEmpty() || header->readerFormat().isEmpty()))
        __builtin_trap();
    return 0;
}
