#pragma once

// The reply's rules as the reply's views read them: which view a fenced block gets.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReplyRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReplyRules(QObject *parent = nullptr);

    // {kind: "code" | "qr" | "qrTooLong", text, label, title, message, link}: `link` is the
    // address a QR code's text holds, or "".
    // `code` is a string or a MarkdownText.
    Q_INVOKABLE QVariantMap fencedBlock(const QVariant &code, const QString &info) const;
};
