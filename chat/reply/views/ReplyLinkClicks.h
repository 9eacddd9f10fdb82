#pragma once

// Clicks on the links of one reply text: a single click opens its link only once the system's
// double-click interval has passed, with the link drawn pressed until then, so a double click can
// still select a word; a second click within the interval drops the waiting open; a third click
// opens the link like a single one. A show-in-files link opens at once on a single click and
// never on a triple one. One open waits at a time: each new click cancels the one before.

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ReplyLinkClicks : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The double-click interval in milliseconds (the view sets the system's).
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    // The link drawn as pressed: its first character and length; -1 and 0 when none.
    Q_PROPERTY(int pressedStart READ pressedStart NOTIFY pressedChanged)
    Q_PROPERTY(int pressedLength READ pressedLength NOTIFY pressedChanged)
    // An open waits for the interval to pass.
    Q_PROPERTY(bool waiting READ waiting NOTIFY pressedChanged)

public:
    enum class Step {
        // Open the link now.
        openNow,
        // Draw the link pressed and open it once the interval has passed.
        openLater,
        // Drop the waiting open (the click selects a word).
        cancel,
        // Leave the click to the text.
        none,
    };
    // What the `count`-th click of a run of clicks does; `link` whether it lands on one.
    static Step step(int count, bool link, bool showInFiles);

    explicit ReplyLinkClicks(QObject *parent = nullptr);
    ~ReplyLinkClicks() override;

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);
    int pressedStart() const { return m_pressedStart; }
    int pressedLength() const { return m_pressedLength; }
    bool waiting() const { return m_waiting; }

    // A click ends: the `count`-th of its run, on `link` ("" for none) whose text spans `length`
    // characters from `start`, in the block `blockKey`.
    Q_INVOKABLE void click(int count, const QString &link, const QString &blockKey, int start, int length);
    Q_INVOKABLE void cancelPendingOpen();

Q_SIGNALS:
    void intervalChanged();
    void pressedChanged();
    void openRequested(const QString &link, const QString &blockKey);

private:
    void press(bool waiting, int start, int length);

    int m_interval = 400;
    int m_pressedStart = -1;
    int m_pressedLength = 0;
    bool m_waiting = false;
    ClockTimer m_timer;
};
