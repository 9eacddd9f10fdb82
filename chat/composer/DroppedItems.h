#pragma once

// Reading what was dropped on the composer: the images (from files or as image data) and the
// other files. An image file becomes an image, never a file; a folder becomes neither.

#include "chat/composer/ImagePreparation.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

// One dropped item as the drag offered it.
struct DroppedItem {
    // The file URL it offers, when it offers one; `fileURLFails` when loading that URL failed.
    std::optional<QUrl> fileURL;
    bool fileURLFails = false;
    // Image data it offers without a file (an image dragged out of a web page).
    std::optional<QByteArray> imageData;
    // The item offers a file URL / image data at all (what the drop handler answers from).
    bool hasFileURL() const { return fileURL.has_value() || fileURLFails; }
    bool hasImage() const { return imageData.has_value(); }
};

class DroppedItems {
public:
    // The images to attach, in drop order. Image files are named by path (read later, off the
    // main thread); a file URL that is not an image file skips its item.
    static QList<ImageSource> imageData(const QList<DroppedItem> &items);
    // The files to attach: file URLs that are not image files and not folders.
    static QList<QUrl> fileURLs(const QList<DroppedItem> &items);
    // Whether a drop is taken: an item offers an image, else one offers a file URL.
    static bool takes(const QList<DroppedItem> &items);
};
