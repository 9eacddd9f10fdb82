#pragma once

// The printable recovery page: one US Letter page (612 × 792 points), black on white whatever
// the app's look, with the account's email, the day it was printed, the code in two lines in a
// rounded box and what the code is for. Written as a PDF where the person chooses; nothing is
// kept after that.

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class RecoveryCodePrinter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The page as PDF data, made on `day`.
    static QByteArray pagePdf(const QString &code, const QString &email, const QDate &day);
    // The file name offered when saving.
    Q_INVOKABLE static QString suggestedName() { return QStringLiteral("Vantle Recovery Code.pdf"); }
    // Writes the page, made today, to `file`; then shows it in the system's PDF viewer (from which
    // it prints). Whether it was written.
    Q_INVOKABLE bool save(const QString &code, const QString &email, const QUrl &file, bool show = true);
};
