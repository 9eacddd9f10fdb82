/*
 * Sorts one drop into images and other files with two separate passes over the same items. Both
 * passes ask FileAttachmentReader::isImageFile, so a file URL ends up in at most one of the two
 * lists. takes() goes by what the items offer, not by what the passes would return, so a dropped
 * folder is taken although it yields nothing.
 */
#include "chat/composer/DroppedItems.h"

#include "chat/composer/FileAttachmentReader.h"

#include <QFileInfo>

QList<ImageSource> DroppedItems::imageData(const QList<DroppedItem> &items)
{
    QList<ImageSource> out;
    for (const auto &item : items) {
        if (item.fileURL) {
            const QUrl &url = *item.fileURL;
            // A file URL settles the item: notes.txt offered together with image bytes gives no
            // image here and is left to fileURLs().
            if (!url.isLocalFile() || !FileAttachmentReader::isImageFile(url))
                continue;
            out.append(ImageSource{{}, url.toLocalFile()});
            continue;
        }
        // No file URL, or it failed to load: the image data, when offered.
        if (item.imageData && !item.imageData->isEmpty())
            out.append(ImageSource{*item.imageData, {}});
    }
    return out;
}

QList<QUrl> DroppedItems::fileURLs(const QList<DroppedItem> &items)
{
    QList<QUrl> out;
    for (const auto &item : items) {
        if (!item.fileURL)
            continue;
        const QUrl &url = *item.fileURL;
        if (FileAttachmentReader::isImageFile(url))
            continue;
        // A trailing slash marks a folder without asking the disk; isDir() catches a local folder
        // written without one.
        if (url.path().endsWith(u'/') || (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()))
            continue;
        out.append(url);
    }
    return out;
}

bool DroppedItems::takes(const QList<DroppedItem> &items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const DroppedItem &i) { return i.hasImage(); })
        || std::any_of(items.cbegin(), items.cend(), [](const DroppedItem &i) { return i.hasFileURL(); });
}
