#pragma once

// MarksRead: marks a chat read on its server while it is on screen, at most once a second.

#include "core/Clock.h"
#include "core/Date.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class SessionModel;
Q_MOC_INCLUDE("chat/session/SessionModel.h")

class MarksRead : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool background READ background WRITE setBackground NOTIFY backgroundChanged)

public:
    static constexpr double spacing = 1.0;

    // What restarts the marking: a new event, going on or off screen, work starting or ending.
    struct Trigger {
        qint64 seq = 0;
        bool onScreen = false;
        bool working = false;
        bool operator==(const Trigger &) const = default;
    };

    // `mark` stands in for SessionModel::markRead (tests).
    explicit MarksRead(SessionModel *model, std::function<void()> mark = {}, QObject *parent = nullptr);
    ~MarksRead() override;

    bool shown() const { return m_shown; }
    void setShown(bool value);
    // The window's scene is in the background.
    bool background() const { return m_background; }
    void setBackground(bool value);

    Date lastMarked() const { return m_lastMarked; }

Q_SIGNALS:
    void shownChanged();
    void backgroundChanged();

private:
    Trigger trigger() const;
    void refresh();
    void restart();
    void markNow();

    QPointer<SessionModel> m_model;
    std::function<void()> m_mark;
    bool m_shown = false;
    bool m_background = false;
    Date m_lastMarked = Date::fromReference(-1e300);
    std::optional<Trigger> m_trigger;
    std::optional<ClockTimer> m_wait;
};
