#pragma once

// What one chat's wren draws, from the app model: the server's body and glyph colours, the chat's
// look, its status (pose, mark and spoken text) from its record and its server's link, its phase
// offset and the rows its look paints. It follows the connection, the look store, the saved
// servers and the looks catalogue. Main thread.

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqml.h>

class AppModel;

class ChatWrenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The app model; the engine's when none is set.
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY inputsChanged)
    Q_PROPERTY(QString sessionID READ sessionID WRITE setSessionID NOTIFY inputsChanged)

    // A saved server has the id.
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool wrens READ wrens NOTIFY changed)
    Q_PROPERTY(QColor mid READ mid NOTIFY changed)
    Q_PROPERTY(QColor deep READ deep NOTIFY changed)
    Q_PROPERTY(QColor lightGlyph READ lightGlyph NOTIFY changed)
    Q_PROPERTY(QColor darkGlyph READ darkGlyph NOTIFY changed)
    Q_PROPERTY(QVariantMap look READ look NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // "needs_you", "failed", "unread", "asleep" or "": the row's mark, and the header's.
    Q_PROPERTY(QString mark READ mark NOTIFY changed)
    Q_PROPERTY(QString headerMark READ headerMark NOTIFY changed)
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY changed)
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    Q_PROPERTY(qint64 spriteVersion READ spriteVersion NOTIFY changed)
    Q_PROPERTY(int spriteSize READ spriteSize NOTIFY changed)

public:
    explicit ChatWrenModel(QObject *parent = nullptr);

    QObject *app() const;
    void setApp(QObject *app);
    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QString sessionID() const { return m_sessionID; }
    void setSessionID(const QString &id);

    bool valid() const { return m_valid; }
    bool wrens() const;
    QColor mid() const { return m_mid; }
    QColor deep() const { return m_deep; }
    QColor lightGlyph() const { return m_lightGlyph; }
    QColor darkGlyph() const { return m_darkGlyph; }
    QVariantMap look() const { return m_look; }
    QString state() const { return m_state; }
    QString mark() const { return m_mark; }
    QString headerMark() const { return m_headerMark; }
    QString spokenText() const { return m_spokenText; }
    double offset() const { return m_offset; }
    qint64 spriteVersion() const { return m_spriteVersion; }
    int spriteSize() const { return m_size; }

    // How far the wren is moved down, in points, so its painted rows sit centred in its box.
    Q_INVOKABLE double centring(int devicePixels, double displayScale) const;

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    void rewire();
    void refresh();

    QPointer<AppModel> m_app;
    QString m_serverID;
    QString m_sessionID;
    QList<QMetaObject::Connection> m_wiring;

    bool m_valid = false;
    QColor m_mid;
    QColor m_deep;
    QColor m_lightGlyph;
    QColor m_darkGlyph;
    QVariantMap m_look;
    QString m_state = QStringLiteral("idle");
    QString m_mark;
    QString m_headerMark;
    QString m_spokenText;
    double m_offset = 0;
    qint64 m_spriteVersion = -1;
    int m_size = 24;
    qint64 m_top = 0;
    qint64 m_bottom = 23;
};
