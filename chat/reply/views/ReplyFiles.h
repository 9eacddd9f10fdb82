#pragma once

// Files a reply makes on this computer: a QR code saved as a PNG into the Downloads folder under
// a free name.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ReplyFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReplyFiles(QObject *parent = nullptr);

    // Saves the QR code of `text` as "<label>.png" (or "QR Code.png") in the folder; returns the
    // sentence to show: where it went, or why it could not be saved.
    Q_INVOKABLE QString saveQRCode(const QString &text, const QString &label);

    // The folder saves go to: the Downloads folder unless set (tests).
    void setFolder(const QUrl &folder) { m_folder = folder; }
    QUrl folder() const;

private:
    QUrl m_folder;
};
