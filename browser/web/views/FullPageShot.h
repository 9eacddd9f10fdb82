#pragma once

// A picture of a whole web page for the agent, kept usable: at most 10000 pixel rows, and a PNG
// under 5,000,000 bytes, reached by drawing it 75% as wide per step from the full-size picture
// (never narrower than 100 pixels). Main thread.

#include "core/Errors.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <QCoro/QCoroTask>

#include <optional>

class WebTab;

namespace FullPageShot {

inline constexpr int maxRows = 10000;
inline constexpr qsizetype maxBytes = 5'000'000;

class NoImage : public UserError {
public:
    NoImage();
};

struct Shot {
    QByteArray png;
    bool truncated = false;
};

// The page's width and height in its own pixels; none when the page does not say.
QCoro::Task<std::optional<QSizeF>> measure(WebTab &tab);
// The whole page: the view is made as tall as the page (at most 10001 rows) while it is drawn.
// Throws NoImage.
QCoro::Task<Shot> capture(WebTab &tab);
// Cuts and shrinks a picture to the caps; `tall`: the page was taller than the picture shows.
Shot fit(const QImage &image, bool tall);
// `image` drawn `factor` as large (each side rounded, at least 1 pixel).
QImage scaled(const QImage &image, double factor);
QByteArray encodePNG(const QImage &image);

} // namespace FullPageShot
