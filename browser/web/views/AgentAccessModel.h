#pragma once

// AgentAccessModel: what the agent access button of a web tab shows and changes, for the chat
// that opened the tab's page and the page's site: how far the chat's agent may go there (off,
// look, drive, drive on any site), which of its acts ask the person first, and the tab's log of
// what the agent read and did. Driving, driving anywhere and never asking are confirmed first;
// choosing a level forgets the person's last refusal on the site, so that the next ask is put.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;

class AgentAccessModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The tab's browser item and the address of its page.
    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY changed)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY changed)
    // A chat opened the page: the button shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString chatName READ chatName NOTIFY changed)
    // The agent acts in the tab now.
    Q_PROPERTY(bool acting READ acting NOTIFY changed)
    Q_PROPERTY(QString site READ site NOTIFY changed)
    // The level now ("off", "look", "drive", "driveAny"), its name, and the button's tooltip.
    Q_PROPERTY(QString level READ level NOTIFY changed)
    Q_PROPERTY(QString levelName READ levelName NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    // {key, name, description, symbol, selected} of each level, and of each ask policy.
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)
    Q_PROPERTY(QVariantList policies READ policies NOTIFY changed)
    // The confirmation waiting ("drive", "anySite", "never" or empty) and its words.
    Q_PROPERTY(QString confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmButton READ confirmButton NOTIFY confirmingChanged)
    // The tab's log, newest first: {id, symbol, words, time, outcome, outcomeSymbol, outcomeTint}.
    Q_PROPERTY(QVariantList log READ log NOTIFY logChanged)
    Q_PROPERTY(QString logTitle READ logTitle NOTIFY changed)
    Q_PROPERTY(QString logEmpty READ logEmpty NOTIFY changed)

public:
    explicit AgentAccessModel(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;
    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);

    QString itemID() const;
    void setItemID(const QString &id);
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    bool shown() const { return !m_chatID.isEmpty(); }
    QString chatName() const;
    bool acting() const;
    QString site() const;
    QString level() const;
    QString levelName() const;
    QString help() const;
    QString header() const;
    QVariantList levels() const;
    QVariantList policies() const;
    QString confirming() const { return m_confirming; }
    QString confirmTitle() const;
    QString confirmMessage() const;
    QString confirmButton() const;
    QVariantList log() const;
    QString logTitle() const;
    QString logEmpty() const;

    // A level chosen: off and look at once, drive and drive anywhere once confirmed.
    Q_INVOKABLE void chooseLevel(const QString &key);
    // A policy chosen: "Don't Ask" once confirmed.
    Q_INVOKABLE void choosePolicy(const QString &key);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // "All Browser Access…": Settings on its browser access page.
    Q_INVOKABLE void openAllAccess();

Q_SIGNALS:
    void changed();
    void confirmingChanged();
    void logChanged();

private:
    void watch();
    void follow();
    void setConfirming(const QString &which);
    void apply(int level);

    QPointer<AppModel> m_app;
    QUuid m_itemID;
    QUrl m_url;
    QString m_chatID;
    QUuid m_serverID;
    QString m_confirming;
    QList<QMetaObject::Connection> m_watches;
};
