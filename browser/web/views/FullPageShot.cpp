/*
 * Takes a picture of a whole web page by making the tab's view as tall as the page, grabbing it
 * and then setting the old size back. capture() learns the page's size from measure() and hands
 * the grabbed image to fit(), which cuts it to the row cap and shrinks it towards the byte cap. A
 * page that does not tell its size is drawn at the view's present size. When no image comes of it,
 * the caller gets NoImage.
 */
#include "browser/web/views/FullPageShot.h"

#include "browser/web/views/WebTab.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <cmath>

namespace FullPageShot {

NoImage::NoImage() : UserError(QCoreApplication::translate("FullPageShot", "The web engine gave no image of the page.")) {}

QCoro::Task<std::optional<QSizeF>> measure(WebTab &tab)
{
    // Which of the two elements carries the full height differs between pages, so the larger one
    // counts. A document may have no body, which then counts as 0.
    const auto value = co_await tab.runScript(
        QStringLiteral("const root = document.documentElement, body = document.body;\n"
                       "return [root.scrollWidth, Math.max(root.scrollHeight, body ? body.scrollHeight : 0)];"));
    if (!value || !value->isArray())
        co_return std::nullopt;
    const QJsonArray size = value->toArray();
    if (size.size() != 2 || !size[0].isDouble() || !size[1].isDouble())
        co_return std::nullopt;
    const double w = size[0].toDouble(), h = size[1].toDouble();
    if (w <= 0 || h <= 0)
        co_return std::nullopt;
    co_return QSizeF(w, h);
}

QCoro::Task<Shot> capture(WebTab &tab)
{
    QPointer<WebTab> self(&tab);
    const auto size = co_await measure(tab);
    if (!self || !tab.view() || !tab.view()->window())
        throw NoImage();
    QQuickItem *view = tab.view();
    // A property that is missing or not set reads as 0 and is taken as a zoom of 1.
    const double zoom = view->property("zoomFactor").toDouble() > 0 ? view->property("zoomFactor").toDouble() : 1.0;
    const QSizeF shown = view->size();
    // Drawn as tall as the page in item pixels, but never more than one row past the cap.
    const double dpr = view->window()->effectiveDevicePixelRatio();
    if (size) {
        // The row past the cap is what tells fit() that something was cut. At a device ratio of 2
        // and zoom 1, a page 20000 high gets min(20000, 5000.5) item pixels, which is 10001 rows.
        const double tall = std::min(size->height() * zoom, (maxRows + 1) / dpr);
        view->setHeight(std::max(shown.height(), tall));
        QTimer wait;
        wait.setSingleShot(true);
        // Gives the page 300 ms to lay itself out and draw at the new height before the grab.
        wait.start(300);
        co_await wait; // (the timer's own awaiter, as in WebRealInput)
    }
    QImage image;
    if (self && view->window()) {
        const auto grab = view->grabToImage();
        if (grab) {
            co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
            image = grab->image();
        }
    }
    // Set back before the test for an empty image, so a failed grab does not leave the view
    // stretched.
    if (self && tab.view())
        tab.view()->setSize(shown);
    if (image.isNull())
        throw NoImage();
    // The page's full height in image pixels. A page 1000 wide and 12000 high, drawn 2000 wide,
    // would need 24000 rows, so the shot is marked as cut.
    const double rows = size ? size->height() * (double(image.width()) / size->width()) : double(image.height());
    co_return fit(image, rows > maxRows + 1);
}

Shot fit(const QImage &image, bool tall)
{
    Shot shot{{}, tall};
    QImage base = image;
    if (base.height() > maxRows) {
        const QImage cut = base.copy(0, 0, base.width(), maxRows);
        if (!cut.isNull()) {
            base = cut;
            shot.truncated = true;
        }
    }
    QImage current = base;
    shot.png = encodePNG(base);
    // Each round scales from `base`, not from the last result, so the blur does not add up: 1200
    // wide becomes 900, then 675. A picture 100 pixels wide or less is not shrunk further,
    // whatever its PNG weighs.
    while (shot.png.size() >= maxBytes && current.width() > 100) {
        const double factor = current.width() * 0.75 / base.width();
        current = scaled(base, factor);
        shot.png = encodePNG(current);
    }
    return shot;
}

QImage scaled(const QImage &image, double factor)
{
    // A side of 0 would give a null image: a strip 2000 by 1 at 0.25 becomes 500 by 1.
    const int w = std::max(1, int(std::lround(image.width() * factor)));
    const int h = std::max(1, int(std::lround(image.height() * factor)));
    QImage result = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull())
        throw NoImage();
    return result;
}

QByteArray encodePNG(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw NoImage();
    return data;
}

} // namespace FullPageShot
