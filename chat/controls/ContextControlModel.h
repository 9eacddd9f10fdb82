#pragma once

// The context control of one chat: the ring and numbers of its context use, the cost so far, and
// the two ways to make room (compact in place, or compact and go on in a fork).

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ControlsServer;
class SessionModel;

class ContextControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(double arc READ arc NOTIFY changed)
    // "secondary", "orange" or "red".
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString numbers READ numbers NOTIFY changed)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY changed)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool canCompact READ canCompact NOTIFY changed)
    Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY changed)
    Q_PROPERTY(bool offersNewChat READ offersNewChat NOTIFY changed)
    Q_PROPERTY(QString newChatTitle READ newChatTitle NOTIFY changed)
    Q_PROPERTY(QString compactNote READ compactNote CONSTANT)
    Q_PROPERTY(bool forking READ forking NOTIFY changed)

public:
    ContextControlModel(SessionModel *model, ControlsServer *server, QObject *parent = nullptr);
    ~ContextControlModel() override;

    bool present() const;
    int percent() const;
    double arc() const;
    QString tone() const;
    QString tooltip() const;
    QString accessibleName() const;
    QString headline() const;
    QString numbers() const;
    bool showsHint() const;
    QString hint() const;
    bool canCompact() const;
    bool buttonsEnabled() const;
    bool offersNewChat() const;
    QString newChatTitle() const;
    QString compactNote() const;
    bool forking() const { return m_forking; }
    std::optional<double> estimate() const { return m_estimate; }

    // Sends "/compact" as the chat's next message; the popover closes.
    Q_INVOKABLE void compact();
    // Compacts, then opens a fork of the chat in the main window; the popover stays open while it runs.
    Q_INVOKABLE void newChatWithSummary();
    // Reads the chat's priced usage again (when the control shows and whenever the status changes).
    Q_INVOKABLE void refreshEstimate();

Q_SIGNALS:
    void changed();
    void closePopover();

private:
    QString costNote() const;
    void setForking(bool value);

    QPointer<SessionModel> m_model;
    QPointer<ControlsServer> m_server;
    bool m_forking = false;
    std::optional<double> m_estimate;
    KeyedTask m_estimateTask;
    int m_lastStatus = -1;
};
