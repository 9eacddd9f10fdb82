#pragma once

// A live source of sound as signed 16-bit mono samples at the rate it was made for.

#include <QByteArray>
#include <QObject>

class PcmSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts delivering samples; false when the source cannot start.
    virtual bool start() = 0;
    // Delivers what is still buffered, then stops.
    virtual void stop() = 0;

Q_SIGNALS:
    // Native-endian 16-bit samples; a chunk may end in the middle of a sample.
    void samples(const QByteArray &pcm);
    // The source ended by itself (the device went away).
    void ended();
};
