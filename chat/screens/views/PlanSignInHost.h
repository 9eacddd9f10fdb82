#pragma once

// PlanSignInHost: what a window or sheet puts in QML to present the plan sign-ins raised inside it.
// It makes the PlanSignInAction over the engine's app model and takes requests from the Chat
// Settings sheet and from views that pass their own follow-up as a script function.

#include "chat/screens/PlanSignInAction.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

class SessionSettings;

struct PlanSignInActionForeign {
    Q_GADGET
    QML_FOREIGN(PlanSignInAction)
    QML_NAMED_ELEMENT(PlanSignInAction)
    QML_UNCREATABLE("Made by PlanSignInHost")
};

struct DeviceCodeSignInForeign {
    Q_GADGET
    QML_FOREIGN(DeviceCodeSignIn)
    QML_NAMED_ELEMENT(DeviceCodeSignIn)
    QML_UNCREATABLE("Made by PlanSignInAction")
};

struct TerminalSignInForeign {
    Q_GADGET
    QML_FOREIGN(TerminalSignIn)
    QML_NAMED_ELEMENT(TerminalSignIn)
    QML_UNCREATABLE("Made by PlanSignInAction")
};

struct PlanChatsSwitchForeign {
    Q_GADGET
    QML_FOREIGN(PlanChatsSwitch)
    QML_NAMED_ELEMENT(PlanChatsSwitch)
    QML_UNCREATABLE("Made by PlanSignInAction")
};

class PlanSignInHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(PlanSignInAction *action READ action NOTIFY actionChanged)
    // The terminals' font size, for the terminal sign-in's terminal.
    Q_PROPERTY(double terminalFontSize READ terminalFontSize NOTIFY actionChanged)

public:
    explicit PlanSignInHost(QObject *parent = nullptr);
    ~PlanSignInHost() override;

    PlanSignInAction *action() const { return m_action; }
    double terminalFontSize() const;

    void classBegin() override {}
    void componentComplete() override;

    // The sheet's plan button signs its chat's agent in; success puts the plan on the chat.
    Q_INVOKABLE void serve(SessionSettings *settings);
    // Signs in the server's agent with its plan as listed now; `onSignedIn` (a function) runs on
    // success.
    Q_INVOKABLE void request(const QString &serverID, const QString &agentID, const QJSValue &onSignedIn);

    // Opens a sign-in page the daemon named: web addresses only; anything else does nothing.
    Q_INVOKABLE bool openPage(const QString &address) const;
    // The text on the clipboard, handed to the terminal sign-in as its pasted code.
    Q_INVOKABLE void pasteInto(TerminalSignIn *flow) const;

Q_SIGNALS:
    void actionChanged();

private:
    QPointer<PlanSignInAction> m_action;
    QMetaObject::Connection m_served;
};
