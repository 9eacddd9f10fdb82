#pragma once

// A status mark's picture from the sprite ("needs_you", "asleep"), at a whole number of device
// pixels per sprite pixel, sharp. Empty when the sprite lacks the mark.

#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

class WrenMarkView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(int devicePixels READ devicePixels WRITE setDevicePixels NOTIFY changed)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)

public:
    explicit WrenMarkView(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    int devicePixels() const { return m_devicePixels; }
    void setDevicePixels(int n);
    bool hasPicture() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void resize();

    QString m_name;
    int m_devicePixels = 1;
};
