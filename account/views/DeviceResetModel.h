#pragma once

// DeviceResetModel: the reset of this device as the account page offers it in test builds: the
// question's texts, whether the reset runs, and the run itself (which ends by quitting the app).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

class AppModel;

class DeviceResetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Only test builds offer the reset.
    Q_PROPERTY(bool offered READ offered CONSTANT)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY resettingChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle CONSTANT)
    Q_PROPERTY(QString questionMessage READ questionMessage CONSTANT)

public:
    explicit DeviceResetModel(QObject *parent = nullptr);

    static bool offered();
    bool resetting() const { return m_resetting; }
    QString buttonTitle() const;
    static QString questionTitle();
    static QString questionMessage();

    // "Reset": erases what the app keeps on this device, then quits. Runs once.
    Q_INVOKABLE void reset();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void resettingChanged();

private:
    QPointer<AppModel> m_app;
    bool m_resetting = false;
};
