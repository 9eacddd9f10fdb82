#pragma once

// Muting this device's notifications for an hour, until the next 08:00, or until the person turns
// them back on. The end is kept in the setting "notifications.mutedUntil" (absent when not muted)
// and every change is shared with the notification helper, which delivers notifications quietly
// while the mute is in force. A mute that is over counts as none at once and is cleared by
// expire(). Main thread.

#include "core/Date.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

class Defaults;

class NotificationMute : public QObject {
    Q_OBJECT
    // What the mute views show, as of the last change of the end (views call expire() on time).
    Q_PROPERTY(bool muted READ mutedNow NOTIFY untilChanged)
    Q_PROPERTY(QString label READ labelNow NOTIFY untilChanged)
    Q_PROPERTY(QStringList choices READ choiceTexts CONSTANT)

public:
    // The ways to mute, in the order of the menus.
    enum class Choice { hour, morning, indefinitely };
    Q_ENUM(Choice)

    // Reads the end from `defaults` (none when absent or not a date); neither writes nor shares.
    NotificationMute(Defaults &defaults, std::function<void(const std::optional<Date> &)> share, QObject *parent = nullptr);

    // Where local times are computed and how they are written (tests pin them).
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;

    // (until, untilChanged)
    const std::optional<Date> &until() const { return m_until; }
    // The end when the mute is in force at `now`, else none.
    std::optional<Date> active(const Date &now) const;
    bool isMuted(const Date &now) const { return active(now).has_value(); }
    // Mutes until `until`, or unmutes with none: stores or removes the setting, then shares it.
    void setUntil(std::optional<Date> until);
    // Clears a mute that is over at `now`.
    void expire(const Date &now);

    // "Muted" for the indefinite end, else "Muted until " and the end's time of day.
    QString label(const Date &until) const;
    static QString choiceText(Choice choice);
    // When a choice made at `now` ends.
    Date end(Choice choice, const Date &now) const;
    // Mutes by a choice made now.
    Q_INVOKABLE void choose(int choice);
    Q_INVOKABLE void unmute() { setUntil(std::nullopt); }
    // Clears a mute that is over now.
    Q_INVOKABLE void expireNow();

    // The views' texts and symbols at `now`.
    struct Look {
        QString title;  // the menu's and the bell's label
        QString symbol; // "bell" or "bell.slash"
        QString help;   // the bell's tooltip
    };
    Look menuLook(const Date &now) const;
    Look bellLook(const Date &now) const;

    bool mutedNow() const;
    QString labelNow() const;
    static QStringList choiceTexts();

Q_SIGNALS:
    void untilChanged();

private:
    Defaults &m_defaults;
    std::function<void(const std::optional<Date> &)> m_share;
    std::optional<Date> m_until;
};
