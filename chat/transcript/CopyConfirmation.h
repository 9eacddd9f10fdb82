#pragma once

#include "core/Clock.h"

#include <QObject>

// The "Copied" state of a copy button: set by a copy, cleared 2 seconds later on the app clock.
// A second copy while it is set does not lengthen the 2 seconds.
class CopyConfirmation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    static constexpr double showSeconds = 2.0;

    explicit CopyConfirmation(QObject *parent = nullptr);
    ~CopyConfirmation() override;

    bool copied() const { return m_copied; }
    // Called after the text went to the pasteboard.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void copiedChanged();

private:
    bool m_copied = false;
    ClockTimer m_timer;
};
