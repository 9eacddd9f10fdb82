#pragma once

// Reads images for the composer off the main thread: capped in bytes and in decoding memory,
// downscaled for sending and encoded as PNG or JPEG.

#include "chat/composer/ImagePreparation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ComposerBar;

class ImageIntake : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Prepares one image; pure, for any thread.
    static PreparedImage prepare(const ImageSource &source);
    // Gives the composer its image reader (each image prepared on the thread pool).
    Q_INVOKABLE static void install(QObject *bar);
    static void install(ComposerBar *bar);
};
