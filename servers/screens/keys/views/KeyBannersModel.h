#pragma once

// The sidebar's key banners for QML: the request banners and the new-device-key banner over the
// app's account, key library, servers and saved passwords, made once the view is complete.

#include "servers/screens/keys/KeyBanners.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class KeyBannersModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(KeyRequestBanners *requests READ requests NOTIFY madeChanged)
    Q_PROPERTY(NewDeviceKeyBanner *newDeviceKey READ newDeviceKey NOTIFY madeChanged)

public:
    explicit KeyBannersModel(QObject *parent = nullptr);

    KeyRequestBanners *requests() const { return m_requests; }
    NewDeviceKeyBanner *newDeviceKey() const { return m_newDeviceKey; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void madeChanged();

private:
    KeyRequestBanners *m_requests = nullptr;
    NewDeviceKeyBanner *m_newDeviceKey = nullptr;
};
