#pragma once

// Random bytes from the kernel, for ids.

#include <string>

// `count` random bytes as lower-case hex digits (twice as many characters).
std::string randomHex(size_t count);
