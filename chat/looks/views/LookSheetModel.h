#pragma once

// The look sheet's model for one chat: the server's colours, the chat's look read from the look
// store on every change, one row per look group with its tiles (none first, then the items in
// offering order), choosing a tile, "Surprise Me" (a look no other chat of the server wears) and
// the forced catalogue check when the sheet shows. Every choice is saved at once. Main thread.

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

class AppModel;

class LookSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY inputsChanged)
    Q_PROPERTY(QString sessionID READ sessionID WRITE setSessionID NOTIFY inputsChanged)

    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QColor mid READ mid NOTIFY changed)
    Q_PROPERTY(QColor deep READ deep NOTIFY changed)
    Q_PROPERTY(QColor lightGlyph READ lightGlyph NOTIFY changed)
    Q_PROPERTY(QColor darkGlyph READ darkGlyph NOTIFY changed)
    Q_PROPERTY(QVariantMap look READ look NOTIFY changed)
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    Q_PROPERTY(qint64 spriteVersion READ spriteVersion NOTIFY changed)
    // [{id, title, selected (index), tiles: [{item, name, chosen, look, label}]}].
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

public:
    explicit LookSheetModel(QObject *parent = nullptr);

    QObject *app() const;
    void setApp(QObject *app);
    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QString sessionID() const { return m_sessionID; }
    void setSessionID(const QString &id);

    bool valid() const { return m_valid; }
    QColor mid() const { return m_mid; }
    QColor deep() const { return m_deep; }
    QColor lightGlyph() const { return m_lightGlyph; }
    QColor darkGlyph() const { return m_darkGlyph; }
    QVariantMap look() const { return m_look; }
    double offset() const { return m_offset; }
    qint64 spriteVersion() const { return m_spriteVersion; }
    QVariantList groups() const { return m_groups; }

    // Saves a look for the chat (nothing when it is the one saved).
    Q_INVOKABLE void choose(const QVariantMap &look);
    // Saves a random look that differs from this chat's and its server's other chats' looks
    // whenever the catalogue offers one.
    Q_INVOKABLE void surprise();
    // "Copy Wren Diagnostics": the report of this moment replaces the clipboard's content.
    Q_INVOKABLE void copyDiagnostics();
    // The sheet came on screen: the catalogue is checked at once (only in a live run).
    Q_INVOKABLE void checkCatalogue();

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
    double m_offset = 0;
    qint64 m_spriteVersion = -1;
    QVariantList m_groups;
};
