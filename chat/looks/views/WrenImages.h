#pragma once

// The process-wide picture caches of wren frames and status marks, drawn from the sprite
// in use. Main thread only.

#include "chat/looks/PixelWren.h"
#include "chat/looks/WrenRender.h"

#include <QImage>

#include <optional>

namespace WrenImages {

struct Key {
    PixelWren::Body body;
    ChatLook look;
    PixelWren::State state = PixelWren::State::idle;
    int frame = 0;
    int scale = 1;
    bool dark = false;
    bool operator==(const Key &) const = default;
};
size_t qHash(const Key &key, size_t seed = 0);

// The frame's picture; a null image when it cannot be made (nothing is kept then).
QImage image(const Key &key);
// The mark's picture at that many device pixels per sprite pixel; a missing mark is looked up
// again on every call.
QImage markImage(const QString &name, int devicePixels);
// The number of frame pictures kept (tests).
qsizetype frameCount();
void clearForTests();

// A picture as a QImage (premultiplied RGBA).
QImage toQImage(const PixelWren::Image &image);

} // namespace WrenImages
