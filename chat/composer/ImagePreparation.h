#pragma once

// How images come into the composer: the source of one image (bytes, or a file to read), what
// preparing it gave, and the sentences for images that cannot be sent.

#include "chat/session/ComposerAttachments.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

// Bytes of image data, or the path of an image file that is read when the image is prepared.
struct ImageSource {
    QByteArray data;
    QString path;
    bool operator==(const ImageSource &) const = default;
};

// What preparing one image gave: the attachment, or a problem to tell, or neither (a file that
// could not be read is left out without a word).
struct PreparedImage {
    std::optional<ImageAttachment> image;
    std::optional<QString> problem;
};

class ImagePreparation {
public:
    // Prepares one image off the main thread.
    using Preparer = std::function<QFuture<PreparedImage>(ImageSource)>;

    // Images are sent at most this many pixels on their longer side.
    static constexpr int maxPixelSize = 1568;
    // Image files and data larger than this are not read at all.
    static constexpr qint64 maxSourceBytes = 64LL * 1024 * 1024;
    // The most memory decoding one image may take, in megabytes.
    static constexpr int allocationLimitMB = 256;

    static QString notAnImage();
    static QString tooLarge();
    static QString tooManyPixels();
};
