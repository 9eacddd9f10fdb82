// libFuzzer harness for the short way a terminal's output is read off the daemon's line (the
// bulk of what a session carries, read without a JSON parser): any input must either read or be
// left to the JSON reader; what reads must say what a writer would, and a JSON string's body
// never decodes to more bytes than it holds.

#include "core/daemon/TerminalOutputLine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto output = TerminalOutputLine::read(input)) {
        // Written again (as Base64) and read back, it is the same output.
        const QByteArray again = TerminalOutputLine::write(output->terminalId, output->offset, output->bytes);
        const auto back = TerminalOutputLine::read(again);
        if (!back || back->bytes != output->bytes || back->offset != output->offset || back->terminalId != output->terminalId)
            __builtin_trap();
    }
    QByteArray decoded;
    if (json_string::decode(input, decoded) && decoded.size() > input.size())
        __builtin_trap();
    return 0;
}
