#pragma once

// The params of a terminal's "terminal.output" notifications, in the two forms clients read:
// the bytes as Base64 under "data" (every client), or, for a client that announced
// "terminal_text" in its hello, the bytes as a JSON string under "text" wherever they are UTF-8
// and that is the shorter form. A shell's output is mostly text, which Base64 makes a third
// longer on its way across the link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal_output {

// The feature a client's hello names to be sent "text".
inline constexpr std::string_view textFeature = "terminal_text";

// How many bytes from the start of `bytes` are whole UTF-8 characters (no overlong forms, no
// surrogates, nothing past U+10FFFF; a character cut off at the end is left out).
size_t utf8Prefix(std::string_view bytes);

// {"terminal_id":…,"offset":…,"data":"<Base64>"}
std::string dataParams(std::string_view terminalId, int64_t offset, std::string_view bytes);

// The same bytes for a client that reads "text", as one or two notifications' params in order:
// the UTF-8 start of them under "text" ({"terminal_id":…,"offset":…,"text":"…"}) when that is
// no longer than its Base64, and what follows it (or all of them) under "data".
std::vector<std::string> textParams(std::string_view terminalId, int64_t offset, std::string_view bytes);

} // namespace terminal_output
