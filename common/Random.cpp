/*
 * Fills a buffer from the kernel, asking again after short reads and interrupted calls, and spells
 * it out in hex; any other failure ends the process.
 */
#include "common/Random.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <sys/random.h>

std::string randomHex(size_t count)
{
    std::vector<unsigned char> bytes(count);
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::abort(); // the kernel has no randomness to give: no id can be made safely
        }
        filled += size_t(got);
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (unsigned char b : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}
