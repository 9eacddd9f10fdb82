#pragma once

// NextTurn: runs a step on a later turn of the event loop, once however often it was asked for
// until then, on an event of its own. Steps asked of Qt.callLater in one turn all run together,
// in one go at the end of it, so that work of different views adds up into one long hold-up of
// the window; steps of different NextTurns are delivered one by one, and a step asked for while
// the steps of a turn run waits for the next turn (after the timers and the frame due by then).

#include <QObject>
#include <QtQml/qqmlregistration.h>

class NextTurn : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NextTurn(QObject *parent = nullptr);

    // `due` is emitted on a later turn (once, however often this is called before then).
    Q_INVOKABLE void request();

Q_SIGNALS:
    void due();

protected:
    bool event(QEvent *event) override;

private:
    bool m_wanted = false;
    bool m_posted = false;
};
