#pragma once

// DeviceListModel: the account's devices as the account page lists them, over account sync's
// devices and last-seen dates: one row per device in the list's order, and the ways to remove
// another device and to add a new one, handed to the page as signals (it opens the sheets).

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class SyncService;

class DeviceListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // {id, name, symbol, platformName, detail, thisDevice}, in the list's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit DeviceListModel(QObject *parent = nullptr);

    // Over `sync` (tests); a view's model finds the app's when it is complete.
    void setSync(SyncService *sync);
    QVariantList rows() const;

    // "Remove…" on a row: asks for the remove-device sheet, never for this device.
    Q_INVOKABLE void remove(const QString &deviceID);
    Q_INVOKABLE void add();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void removeDevice(const QString &deviceID);
    void addDevice();

private:
    QPointer<SyncService> m_sync;
};
