#pragma once

// Gives a composer its own dictation on the microphone and on-device recognition, unless it
// already has one.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ComposerBar;

class ComposerDictation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static void install(QObject *bar);
    static void install(ComposerBar *bar);
};
