#pragma once

// ComposerAttachmentTray: what one composer attaches to its message: images (each prepared off
// the main thread), files and long pastes, the rows that show them, the choosers the attach menu
// opens, and a drop on the input box.

#include "chat/composer/DroppedItems.h"
#include "chat/composer/ImagePreparation.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <QCoro/QCoroTask>

class ComposerBar;

class ComposerAttachmentTray : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool importingImages READ importingImages WRITE setImportingImages NOTIFY importingImagesChanged)
    Q_PROPERTY(bool pickingPhotos READ pickingPhotos WRITE setPickingPhotos NOTIFY pickingPhotosChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(QVariantList imageRows READ imageRows NOTIFY shownChanged)
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY shownChanged)
    Q_PROPERTY(QVariantList pasteRows READ pasteRows NOTIFY shownChanged)

public:
    explicit ComposerAttachmentTray(ComposerBar &bar);

    bool importingImages() const { return m_importingImages; }
    void setImportingImages(bool value);
    bool pickingPhotos() const { return m_pickingPhotos; }
    void setPickingPhotos(bool value);
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool value);
    // Prepares images off the main thread; set by the views.
    void setImagePreparer(ImagePreparation::Preparer preparer) { m_preparer = std::move(preparer); }

    QVariantList imageRows() const;
    QVariantList fileRows() const;
    QVariantList pasteRows() const;

    // The attach menu's entries and the attach shortcut's action.
    Q_INVOKABLE void choosePhotos() { setPickingPhotos(true); }
    Q_INVOKABLE void chooseFiles() { setImportingImages(true); }
    // A long paste becomes a pasted-text chip; always taken.
    Q_INVOKABLE bool takeLongPaste(const QString &text);
    // An edit that pasted a long text into the field: the paste becomes a chip and the field keeps
    // the rest. False when the edit was no such paste.
    bool takePastedText(const QString &oldText, const QString &newText);
    Q_INVOKABLE void attachURLs(const QList<QUrl> &urls);
    // The photo chooser's pick: its first photosAtOnce image files, other files left out.
    Q_INVOKABLE void takePhotoURLs(const QList<QUrl> &urls);
    static constexpr int photosAtOnce = 6;
    // Adds images one after the other, each prepared off the main thread.
    void addImages(QList<ImageSource> sources);
    Q_INVOKABLE void takeImageData(const QList<QByteArray> &images);
    // A drop on the input box; answers whether it is taken.
    bool takeDrop(const QList<DroppedItem> &items);
    Q_INVOKABLE void removeImage(const QString &id);
    Q_INVOKABLE void removeFile(const QString &id);
    Q_INVOKABLE void removePaste(const QString &id);

Q_SIGNALS:
    void importingImagesChanged();
    void pickingPhotosChanged();
    void dropTargetedChanged();
    // The rows may have changed (the bar says when).
    void shownChanged();
    // One batch of images has been prepared and added (or refused).
    void imagesDone();

private:
    QCoro::Task<void> prepareImages(QList<ImageSource> sources);
    void setFlag(bool &member, bool value, void (ComposerAttachmentTray::*signal)());

    ComposerBar &m_bar;
    ImagePreparation::Preparer m_preparer;
    bool m_importingImages = false;
    bool m_pickingPhotos = false;
    bool m_dropTargeted = false;
};
