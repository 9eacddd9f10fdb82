/*
 * Draws a chat's row of pictures, the viewer and a picture's menu, over pictures painted in
 * memory, so no files or app model are needed. The pictures are encoded once and given to a new
 * window for each of the three stems. The row is then found by its objectName and its own QML
 * functions are called to open the viewer or the menu. Each window gets time to draw before `save`
 * receives it.
 */
#include "ChatPicturesScreen.h"

#include "chat/session/ChatPicture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMetaObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Processes events until `ms` milliseconds have passed, so that the window can load its pictures
// and run its fades, which a blocking wait would stop.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A made-up picture: a sky gradient with a hill and a sun.
ChatPicture picture(int width, int height, QColor top, QColor bottom)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 102));
    // Sizes follow the picture's own: at 960 by 640 the sun is centred at (691.2, 192) with a
    // radius of 76.8. Both radii come from the height, so it stays round in wide and tall pictures
    // alike.
    painter.drawEllipse(QPointF(width * 0.72, height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor(46, 125, 80));
    // The hill is an ellipse centred below the lower edge, so just its upper part shows. At a
    // height of 640 the centre is at 704 and the vertical radius is 288, which puts the top at
    // 416.
    painter.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.6, height * 0.45);
    // Painting has to be finished before the image is saved; the painter would otherwise still be
    // active on it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ChatPicture{QStringLiteral("image/png"), ChatPicture::Base64{QString::fromLatin1(bytes.toBase64())}};
}

const char picturesWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
AppWindow {
    id: window
    required property var pictures
    width: 760
    height: 680
    visible: true
    SolidCanvas {
        anchors.fill: parent
    }
    ChatImagesView {
        objectName: "pictures"
        x: 24
        y: 24
        width: parent.width - 48
        pictures: window.pictures
    }
}
)";

QQuickItem *named(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

int ChatPicturesScreen::render(const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    // Three shapes, 3:2, 4:1 and 9:16, make the row cope with wide and tall pictures. The fourth
    // is an omitted one, which carries no image data.
    const QVariantList pictures{QVariant::fromValue(picture(960, 640, QColor(120, 170, 230), QColor(235, 240, 250))),
                                QVariant::fromValue(picture(1200, 300, QColor(250, 170, 120), QColor(255, 230, 200))),
                                QVariant::fromValue(picture(360, 640, QColor(70, 80, 150), QColor(190, 160, 220))),
                                QVariant::fromValue(ChatPicture{QStringLiteral("image/png"), ChatPicture::Omitted{12}})};
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(picturesWindow, QUrl(QStringLiteral("file:///screenshots/ChatPictures.qml")));
    for (const char *stem : {"chat-pictures-row", "chat-picture-viewer", "chat-picture-menu"}) {
        std::unique_ptr<QObject> root(
            component.isReady() ? component.createWithInitialProperties({{QStringLiteral("pictures"), pictures}}) : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // Null when either the window or the row inside it is lacking, so one check below covers
        // both.
        QQuickItem *row = window ? named(window, "pictures") : nullptr;
        if (!row) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        settle(400);
        const QString name = QString::fromLatin1(stem);
        if (name == QLatin1String("chat-picture-viewer")) {
            // The parameter of an untyped QML function is a QVariant, so the index has to be
            // passed as one for the call to match. Index 0 is the 3:2 picture, and the menu below
            // uses 1, the 4:1 one.
            QMetaObject::invokeMethod(row, "openViewer", Q_ARG(QVariant, 0));
            settle(400);
        } else if (name == QLatin1String("chat-picture-menu")) {
            if (!QMetaObject::invokeMethod(row, "showMenu", Q_ARG(QVariant, 1))) {
                std::fprintf(stderr, "%s: the picture menu could not be opened\n", stem);
                ++failures;
            }
            // Past the menu's opening fade.
            settle(800);
        }
        save(window, name);
    }
    return failures;
}
