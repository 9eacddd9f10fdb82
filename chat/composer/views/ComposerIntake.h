#pragma once

// Hands what is dropped on or pasted into the composer to its ComposerBar: images, files, and
// otherwise nothing (the text field pastes the text itself).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QMimeData;

class ComposerIntake : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A drop on the input box: its URLs and, when it carries one, its image data. Answers
    // whether the drop is taken.
    Q_INVOKABLE static bool takeDrop(QObject *bar, const QList<QUrl> &urls, const QByteArray &imageData);
    // Whether a drag with these URLs and formats offers anything to attach.
    Q_INVOKABLE static bool offersAttachments(const QList<QUrl> &urls, const QStringList &formats);
    // A paste into the text field: images and files on the clipboard go to the composer (true);
    // false lets the field paste text.
    Q_INVOKABLE static bool paste(QObject *bar);
    static bool paste(QObject *bar, const QMimeData *data);
    // The image data a clipboard offers: the first type, in order of preference, whose data
    // this system can decode (a type offered but unreadable here gives way to the next); none
    // without one.
    static std::optional<QByteArray> offeredImage(const QMimeData &data);
};
