#pragma once

// Texts the set-up views show that follow a rule: a fingerprint split into two lines.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class SetupTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The fingerprint in two lines, the first one character longer for an odd length.
    Q_INVOKABLE QStringList fingerprintHalves(const QString &fingerprint) const;
};
