#pragma once

// Whether the update notice requires an update, for the sheet that then blocks a window: its text,
// whether "Update" has somewhere to send the person, and the button itself.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppStatus;

class UpdateRequiredModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(bool required READ required NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool offersUpdate READ offersUpdate NOTIFY changed)

public:
    explicit UpdateRequiredModel(QObject *parent = nullptr);
    ~UpdateRequiredModel() override;

    bool required() const;
    QString text() const;
    bool offersUpdate() const;
    Q_INVOKABLE void update();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppStatus> m_status;
};
