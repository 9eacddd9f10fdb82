#pragma once

// One server's VPN as the sidebar and its sheets show it: the choice (off, all traffic, its
// networks), the VPN tag and its status line, the helper's approval when it needs the person,
// and the privacy sheet's wording with its Turn On.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

class AppModel;

class ServerVPNModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(int choice READ choice NOTIFY changed)
    Q_PROPERTY(QStringList choiceLabels READ choiceLabels CONSTANT)
    Q_PROPERTY(bool routed READ routed NOTIFY changed)
    Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusProblem READ statusProblem NOTIFY changed)
    Q_PROPERTY(bool approvalShown READ approvalShown NOTIFY changed)
    Q_PROPERTY(QString approvalKind READ approvalKind NOTIFY changed)
    Q_PROPERTY(QString approvalTitle READ approvalTitle NOTIFY changed)
    Q_PROPERTY(QVariantList approvalSteps READ approvalSteps NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    // The sheet asking for the password sudo needs to install the helper, on the VPN's server.
    Q_PROPERTY(bool passwordShown READ passwordShown NOTIFY changed)
    Q_PROPERTY(bool passwordBusy READ passwordBusy NOTIFY changed)
    Q_PROPERTY(QString passwordMistake READ passwordMistake NOTIFY changed)
    Q_PROPERTY(QString passwordUser READ passwordUser NOTIFY changed)
    Q_PROPERTY(QVariantMap section READ section NOTIFY changed)
    Q_PROPERTY(QString privacyTitle READ privacyTitle NOTIFY changed)
    Q_PROPERTY(QStringList privacyParagraphs READ privacyParagraphs NOTIFY changed)
public:
    explicit ServerVPNModel(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);
    QString serverID() const { return m_serverID.toString(QUuid::WithoutBraces); }
    void setServerID(const QString &id);

    QString serverName() const;
    // 0 off, 1 all, 2 network.
    int choice() const;
    QStringList choiceLabels() const;
    // The VPN runs through this server.
    bool routed() const { return choice() != 0; }
    bool tinted() const;
    QString tooltip() const;
    QString accessibleName() const;
    QString statusText() const;
    bool statusProblem() const;
    // The helper's approval or the last start's failure, on the server the VPN was set up for.
    bool approvalShown() const;
    QString approvalKind() const;
    QString approvalTitle() const;
    QVariantList approvalSteps() const;
    // The row's symbol: a plain shield while the VPN does not run through the server.
    QString icon() const;
    // The approval card's content (ApprovalCard::Content as a map); empty without a card.
    QVariantMap card() const;
    bool passwordShown() const;
    bool passwordBusy() const;
    QString passwordMistake() const;
    QString passwordUser() const;
    // The server page's VPN section (TunnelSection::Content as a map).
    QVariantMap section() const;
    QString privacyTitle() const;
    QStringList privacyParagraphs() const;

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void turnOff() { choose(0); }
    // The approval card's Try Again: the last start's mode, all traffic when it had none.
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void installHelper();
    // A card button by its action's name ("installHelper", "tryAgain", "showFolder",
    // "enterPassword").
    Q_INVOKABLE void runCardAction(const QString &action);
    // The password sheet's Install: the helper is installed with it, then the VPN starts again
    // when nothing else is starting it.
    Q_INVOKABLE void submitPassword(const QString &password);
    Q_INVOKABLE void cancelPassword();
    // "Hide VPN Row": the VPN off when it runs through the server, then the row gone.
    Q_INVOKABLE void hideRow();
    Q_INVOKABLE void acceptPrivacy();

Q_SIGNALS:
    void appChanged();
    void serverIDChanged();
    void changed();

private:
    void rewatch();

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QList<QMetaObject::Connection> m_watch;
};
