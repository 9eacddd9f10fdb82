#pragma once

// The sidebar's update banner for QML: which row shows ("none", "update", "note"), its symbol and
// text, whether it offers "Update", and its two buttons. The view says when the row is on screen.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UpdateBanner;

class UpdateBannerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString row READ row NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool offersUpdate READ offersUpdate NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit UpdateBannerModel(QObject *parent = nullptr);
    ~UpdateBannerModel() override;

    QString row() const;
    QString symbol() const;
    QString text() const;
    bool offersUpdate() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    Q_INVOKABLE void update();
    Q_INVOKABLE void close();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void shownChanged();

private:
    UpdateBanner *m_banner = nullptr;
    bool m_shown = false;
};
