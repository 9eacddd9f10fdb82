#pragma once

// This device's notification mute for QML: the bell's, the menu's and the settings row's texts
// and symbols, the three ways to mute, and "Unmute". While a view that carries it is on screen it
// clears a mute that is over on time, and again when the view's window becomes active.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class MuteExpiry;
class NotificationMute;

class MuteModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    // The labelled menu: "Mute Notifications" or the mute's end; "bell" or "bell.slash".
    Q_PROPERTY(QString menuTitle READ menuTitle NOTIFY changed)
    Q_PROPERTY(QString menuSymbol READ menuSymbol NOTIFY changed)
    // The bell: "Mute Notifications" or "Notifications Muted", and its help text.
    Q_PROPERTY(QString bellTitle READ bellTitle NOTIFY changed)
    Q_PROPERTY(QString bellSymbol READ bellSymbol NOTIFY changed)
    Q_PROPERTY(QString bellHelp READ bellHelp NOTIFY changed)
    // "Muted" or "Muted until 15:30" while muted; empty otherwise.
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    // The view's window is the active one (set by the view).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit MuteModel(QObject *parent = nullptr);
    ~MuteModel() override;

    bool muted() const;
    QString menuTitle() const;
    QString menuSymbol() const;
    QString bellTitle() const;
    QString bellSymbol() const;
    QString bellHelp() const;
    QString label() const;
    QStringList choices() const;
    bool active() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void unmute();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void activeChanged();

private:
    QPointer<NotificationMute> m_mute;
    MuteExpiry *m_expiry = nullptr;
    bool m_active = false;
};
