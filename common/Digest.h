#pragma once

// SHA-256, as key fingerprints are made.

#include <string>
#include <string_view>

// The 32 digest bytes.
std::string sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
