#pragma once

// The locale's way of writing numbers, byte counts and durations, for QML.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Format(QObject *parent = nullptr);

    Q_INVOKABLE QString groupedNumber(double value) const;
    Q_INVOKABLE QString byteCount(double bytes) const;
    Q_INVOKABLE QString shortDuration(double seconds) const;
};
