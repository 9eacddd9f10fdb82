#pragma once

// ActionHost: what a window puts in QML to hold its one pending chat action. It makes the
// window's SessionActionHost over the engine's app model; menus raise actions through it and
// SessionActionPresenter shows what the pending one needs.

#include "chat/screens/SessionActionHost.h"
#include "chat/screens/ConnectChatSheet.h"
#include "chat/screens/SessionSettings.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

struct SessionActionHostForeign {
    Q_GADGET
    QML_FOREIGN(SessionActionHost)
    QML_NAMED_ELEMENT(SessionActionHost)
    QML_UNCREATABLE("Made by ActionHost")
};

struct SessionSettingsForeign {
    Q_GADGET
    QML_FOREIGN(SessionSettings)
    QML_NAMED_ELEMENT(SessionSettings)
    QML_UNCREATABLE("Made by the action host")
};

struct ConnectChatSheetForeign {
    Q_GADGET
    QML_FOREIGN(ConnectChatSheet)
    QML_NAMED_ELEMENT(ConnectChatSheetModel)
    QML_UNCREATABLE("Made by the action host")
};

class ActionHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(SessionActionHost *host READ host NOTIFY hostChanged)

public:
    explicit ActionHost(QObject *parent = nullptr);
    ~ActionHost() override;

    SessionActionHost *host() const { return m_host; }

    void classBegin() override {}
    void componentComplete() override;

    // Copies text to the desktop's clipboard (Copy ID).
    Q_INVOKABLE void copy(const QString &text) const;

Q_SIGNALS:
    void hostChanged();

private:
    QPointer<SessionActionHost> m_host;
};
