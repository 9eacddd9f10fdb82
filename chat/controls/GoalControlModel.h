#pragma once

// The goal control of one chat: which of its three looks shows, the time limit and the switch to
// Auto kept in the app's defaults, and the stop action of a running goal. Whether goal mode is on
// for the next message and whether its options show belong to the composer: the views read and
// write them on a host object with the properties goalLit and showingGoalOptions, the composer bar
// or, where there is none, this model.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class Defaults;
class SessionModel;

class GoalControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool goalLit READ lit WRITE setLit NOTIFY goalLitChanged)
    Q_PROPERTY(bool showingGoalOptions READ showingOptions WRITE setShowingOptions NOTIFY showingGoalOptionsChanged)
    // "running", "lit" or "off", by this model's own flag.
    Q_PROPERTY(QString appearance READ appearance NOTIFY changed)
    // A goal run is going on in the chat: the control is a stop button whatever goal mode says.
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool offEnabled READ offEnabled NOTIFY changed)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    // {minutes, title} per offered time limit.
    Q_PROPERTY(QVariantList timeLimits READ timeLimits CONSTANT)
    // The position of the stored limit among them, or -1.
    Q_PROPERTY(int timeIndex READ timeIndex NOTIFY changed)
    Q_PROPERTY(bool switchToAuto READ switchToAuto WRITE setSwitchToAuto NOTIFY changed)
    Q_PROPERTY(bool offersAuto READ offersAuto NOTIFY changed)
    Q_PROPERTY(QString autoCaption READ autoCaption NOTIFY changed)

public:
    GoalControlModel(SessionModel *model, Defaults *defaults, QObject *parent = nullptr);

    bool lit() const { return m_lit; }
    void setLit(bool value);
    bool showingOptions() const { return m_showingOptions; }
    void setShowingOptions(bool value);

    QString appearance() const;
    bool running() const;
    bool offEnabled() const;
    int minutes() const;
    void setMinutes(int value);
    QString timeText() const;
    QVariantList timeLimits() const;
    int timeIndex() const;
    bool switchToAuto() const;
    void setSwitchToAuto(bool value);
    bool offersAuto() const;
    QString autoCaption() const;

    // The off button: goal mode on, options open at once. Each of these works on `host` (the
    // object that owns goalLit and showingGoalOptions), this model when none is given.
    Q_INVOKABLE void turnOn(QObject *host = nullptr);
    // The "Goal" half of the lit pair: goal mode off, options closed.
    Q_INVOKABLE void turnOff(QObject *host = nullptr);
    // The time half of the lit pair.
    Q_INVOKABLE void toggleOptions(QObject *host = nullptr);
    // The stop button of a running goal: cancels the chat's run.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();
    void goalLitChanged();
    void showingGoalOptionsChanged();

private:
    QPointer<SessionModel> m_model;
    Defaults *m_defaults;
    bool m_lit = false;
    bool m_showingOptions = false;
};
