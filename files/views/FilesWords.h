#pragma once

// The files screens' words for QML: a transfer's detail line, note, symbol and tint.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Transfer;
Q_MOC_INCLUDE("files/Transfer.h")

class FilesWords : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString transferDetail(Transfer *transfer);
    Q_INVOKABLE static QString transferSymbol(Transfer *transfer);
    Q_INVOKABLE static QString transferTint(Transfer *transfer);
    Q_INVOKABLE static QString transferNote(Transfer *transfer);
    // The private type a drag of pane rows carries.
    Q_INVOKABLE static QString fileReferenceType();
    // Alt is held now (a drop of rows then moves them).
    Q_INVOKABLE static bool altHeld();
    Q_INVOKABLE static void openLocal(const QUrl &url);
    Q_INVOKABLE static QString fileNameOf(const QUrl &url);
    Q_INVOKABLE static void revealLocal(const QUrl &url);
};
