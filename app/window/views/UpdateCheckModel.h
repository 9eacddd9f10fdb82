#pragma once

// The "Check for Updates" row of the device settings for QML: whether a check runs, what the
// last one said, and the button.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UpdateCheck;

class UpdateCheckModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString said READ said NOTIFY changed)

public:
    explicit UpdateCheckModel(QObject *parent = nullptr);
    ~UpdateCheckModel() override;

    bool checking() const;
    QString said() const;
    Q_INVOKABLE void press();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    UpdateCheck *m_check = nullptr;
};
