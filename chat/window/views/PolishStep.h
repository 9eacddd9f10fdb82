#pragma once

// PolishStep: an invisible item that, once asked, runs a step while the window lays out its items
// for the next frame, so that what the step changes shows in that very frame.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PolishStep : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PolishStep(QQuickItem *parent = nullptr);

    // `due` is emitted in the window's next layout pass (once, however often this is called).
    Q_INVOKABLE void request();

Q_SIGNALS:
    void due();

protected:
    void updatePolish() override;
};
