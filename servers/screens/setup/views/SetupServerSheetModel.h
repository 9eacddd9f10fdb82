#pragma once

// The Set Up sheet's model as the sheet makes it in QML: for the server named by its id (as
// text), over the app model of its engine, with the agents to preselect. A new server id makes a
// new model and starts its check.

#include "servers/screens/setup/SetupServerModel.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class SetupServerSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY modelChanged)
    Q_PROPERTY(QStringList chosen READ chosen WRITE setChosen NOTIFY chosenChanged)
    Q_PROPERTY(SetupServerModel *model READ model NOTIFY modelChanged)

public:
    explicit SetupServerSheetModel(QObject *parent = nullptr);
    ~SetupServerSheetModel() override;

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QStringList chosen() const { return m_chosen; }
    void setChosen(const QStringList &chosen);
    SetupServerModel *model() const { return m_model.get(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void chosenChanged();

private:
    void remake();

    QString m_serverID;
    QStringList m_chosen{QStringLiteral("claude")};
    bool m_complete = false;
    std::unique_ptr<SetupServerModel> m_model;
};
