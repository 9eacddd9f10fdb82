/*
 * Gives the application's X11 windows their class by rewriting the WM_CLASS property from an
 * application-wide event filter. The filter waits for the event that reports a new native window,
 * reads the property back from the X server, has value() build the new bytes and writes them over
 * the old ones. install() has to run before the first window is made, because a window created
 * earlier has already sent its event.
 */
#include "app/shell/WindowClass.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Writes the class on each window as its native window is made, before it is mapped.
class Namer final : public QObject {
public:
    // The application is the parent, so it frees the filter.
    Namer(QGuiApplication &app, QString id) : QObject(&app), m_id(std::move(id)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window whose native surface is destroyed and made again passes here again, so the new
        // surface is named too.
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->surfaceClass() == QSurface::Window)
                name(*window);
        // False lets the event go on to its window; true would swallow it.
        return false;
    }

private:
    void name(QWindow &window) const
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return;
        const auto id = xcb_window_t(window.winId());
        // The length is counted in units of four bytes, so 256 asks for up to 1024 bytes.
        const xcb_get_property_cookie_t asked = xcb_get_property(connection, false, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0,
                                                                 256);
        // xcb hands over a malloc'ed reply that the caller must free; it is null when the request
        // failed.
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, asked, nullptr), &std::free);
        // Stays empty when there is no reply or the property is not set (format 0), and value()
        // then uses the program's file name.
        QByteArray current;
        if (reply && reply->format == 8)
            current = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
        const QByteArray value = WindowClass::value(current, m_id, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(value.size()),
                            value.constData());
        // xcb only queues requests, so the change is sent now and not with some later request.
        xcb_flush(connection);
    }

    QString m_id;
};

} // namespace

namespace WindowClass {

QByteArray value(const QByteArray &current, const QString &id, const QString &fallback)
{
    // With "vantle\0Vantle\0" the first NUL is at 6, so "vantle" is kept and the class after it is
    // replaced. No NUL (-1) or a leading one (0) leaves the instance to the fallback.
    const qsizetype end = current.indexOf('\0');
    QByteArray instance = end > 0 ? current.left(end) : QByteArray();
    if (instance.isEmpty())
        instance = fallback.toLocal8Bit();
    return instance + '\0' + id.toUtf8() + '\0';
}

void install(QGuiApplication &app, const QString &id)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    app.installEventFilter(new Namer(app, id));
}

} // namespace WindowClass
