#pragma once

// One wren on screen at a whole number of device pixels per sprite pixel: a still picture, or its
// state's frames looping on the wall clock shifted by the chat's phase offset, so every picture of
// one chat shows the same frame at the same moment. The loop runs only while the item is visible
// in a window and motion is not reduced. Hidden from accessibility; its container gives the label.

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqml.h>

class WrenView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor mid READ mid WRITE setMid NOTIFY drawingChanged)
    Q_PROPERTY(QColor deep READ deep WRITE setDeep NOTIFY drawingChanged)
    Q_PROPERTY(QVariantMap look READ look WRITE setLook NOTIFY drawingChanged)
    // "idle", "working", "needs_you" or "asleep".
    Q_PROPERTY(QString pose READ wrenState WRITE setWrenState NOTIFY drawingChanged)
    Q_PROPERTY(int devicePixels READ devicePixels WRITE setDevicePixels NOTIFY drawingChanged)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY drawingChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY drawingChanged)
    // The dark colours and edges: a dark appearance, or a selected row.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY drawingChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY drawingChanged)
    // Any change redraws (the catalogue version, so a new catalogue shows at once).
    Q_PROPERTY(qint64 spriteVersion READ spriteVersion WRITE setSpriteVersion NOTIFY drawingChanged)
    // The side in points and whether the frames loop; the frame on show.
    Q_PROPERTY(double side READ side NOTIFY sideChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY drawingChanged)
    Q_PROPERTY(int frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(bool looping READ looping NOTIFY frameChanged)

public:
    explicit WrenView(QQuickItem *parent = nullptr);

    QColor mid() const { return m_mid; }
    void setMid(const QColor &c);
    QColor deep() const { return m_deep; }
    void setDeep(const QColor &c);
    QVariantMap look() const { return m_look; }
    void setLook(const QVariantMap &look);
    QString wrenState() const { return m_state; }
    void setWrenState(const QString &state);
    int devicePixels() const { return m_devicePixels; }
    void setDevicePixels(int n);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    bool animated() const { return m_animated; }
    void setAnimated(bool on);
    bool dark() const { return m_dark; }
    void setDark(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    qint64 spriteVersion() const { return m_spriteVersion; }
    void setSpriteVersion(qint64 v);

    double side() const;
    bool moving() const;
    int frame() const { return m_frame; }
    bool looping() const { return m_timer.isActive(); }
    double displayScale() const;

    void paint(QPainter *painter) override;

    // The wall clock the loop is placed on, in seconds since the reference date (tests replace it).
    static std::function<double()> wallClock;

Q_SIGNALS:
    void drawingChanged();
    void sideChanged();
    void frameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void changed();
    void restart();
    QList<qint64> durations() const;

    QColor m_mid{128, 128, 128};
    QColor m_deep{64, 64, 64};
    QVariantMap m_look;
    QString m_state = QStringLiteral("idle");
    int m_devicePixels = 1;
    double m_offset = 0;
    bool m_animated = true;
    bool m_dark = false;
    bool m_reduceMotion = false;
    qint64 m_spriteVersion = 0;
    int m_frame = 0;
    QTimer m_timer;
};
