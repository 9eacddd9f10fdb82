#pragma once

// The type a file sent over a link goes as. Whether it is an image comes from its content (the
// first bytes of the image kinds a link lets through as images), never from its name: a file
// named like a picture that holds something else is a file, and a picture named otherwise is an
// image. Other files take the type their name's extension names, else
// "application/octet-stream".

#include <string>
#include <string_view>

namespace link_files {

// "image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/tiff" or "image/heic"
// by the content's first bytes; empty for anything else.
std::string imageType(std::string_view content);
// The type a file of that name and content goes as.
std::string typeOf(const std::string &name, std::string_view content);
// The image kinds, as a refusal names them.
inline constexpr const char *imageKinds = "PNG, JPEG, GIF, WebP, BMP, TIFF or HEIC";

} // namespace link_files
