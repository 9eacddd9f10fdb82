#pragma once

// Copying texts for the user from QML: Clipboard.copy(text, sensitive).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;
class PasteboardCopy;
class SystemPasteboard;

class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ~Clipboard() override;

    static Clipboard *instance();
    static Clipboard *create(QQmlEngine *, QJSEngine *);

    // Clears the clipboard and puts the text on it; a sensitive text (a recovery code) is marked
    // for clipboard managers and taken off again after a minute if it is still there.
    Q_INVOKABLE void copy(const QString &text, bool sensitive = false);

private:
    explicit Clipboard(QObject *parent = nullptr);

    std::unique_ptr<SystemPasteboard> m_pasteboard;
    std::unique_ptr<PasteboardCopy> m_copy;
};
