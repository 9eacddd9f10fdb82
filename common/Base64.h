#pragma once

// Standard Base64 (with padding), as keys and signatures travel.

#include <optional>
#include <string>
#include <string_view>

std::string base64Encode(std::string_view bytes);
// The same, added to the end of `out`.
void base64Append(std::string &out, std::string_view bytes);
// Nothing when the text is not strict standard Base64 (white space is not allowed).
std::optional<std::string> base64Decode(std::string_view text);
