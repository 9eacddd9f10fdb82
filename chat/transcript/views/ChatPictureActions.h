#pragma once

// What a chat picture's views do with its bytes: write the files the viewer steps through, copy
// the picture to the clipboard, and save a copy where the person chooses. The files come from
// ChatPictureFiles (a private folder of the user's cache).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ChatPictureActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The viewer over a list of pictures opened at `index`: {files: file URLs without gaps,
    // shown: the URL of the picture at index, "" when it has none}.
    Q_INVOKABLE QVariantMap openViewer(const QVariantList &pictures, int index) const;
    // The picture's file URL, written when missing; "" when it has no bytes or cannot be written.
    Q_INVOKABLE QString fileURL(const QVariant &picture) const;
    // Puts the picture on the clipboard once it is decoded (off the main thread); false when it
    // has no bytes. Bytes that are no acceptable image leave the clipboard unchanged.
    Q_INVOKABLE bool copy(const QVariant &picture) const;
    // Writes the picture's bytes to `target` whole (atomically); false when it cannot.
    Q_INVOKABLE bool saveAs(const QVariant &picture, const QUrl &target) const;
    // The name a saved copy is offered under: "Image" and the picture's extension.
    Q_INVOKABLE QString suggestedName(const QVariant &picture) const;
};
