#pragma once

// One saved server as a view shows it, looked up by id and followed live: its name, group, tags
// and address, and its look (the icon's gradient and glyph, the glyph colours of the light and
// dark appearances). A server that is not saved reads as missing, with empty texts.

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QMetaObject>

class AppModel;

class ServerRecord : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY recordChanged)
    Q_PROPERTY(QString name READ name NOTIFY recordChanged)
    Q_PROPERTY(QString group READ group NOTIFY recordChanged)
    Q_PROPERTY(QString host READ host NOTIFY recordChanged)
    Q_PROPERTY(QString user READ user NOTIFY recordChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY recordChanged)
    // Three gradient stops, lightest first.
    Q_PROPERTY(QVariantList colors READ colors NOTIFY recordChanged)
    // A symbol name, or "logo:" and a logo name.
    Q_PROPERTY(QString glyph READ glyph NOTIFY recordChanged)
    Q_PROPERTY(bool glyphIsLogo READ glyphIsLogo NOTIFY recordChanged)
    // The glyph on the icon's own gradient (white unless the palette says otherwise).
    Q_PROPERTY(QColor symbolColor READ symbolColor NOTIFY recordChanged)
    Q_PROPERTY(QColor lightGlyph READ lightGlyph NOTIFY recordChanged)
    Q_PROPERTY(QColor darkGlyph READ darkGlyph NOTIFY recordChanged)

public:
    explicit ServerRecord(QObject *parent = nullptr);

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    bool exists() const { return m_exists; }
    QString name() const { return m_name; }
    QString group() const { return m_group; }
    QString host() const { return m_host; }
    QString user() const { return m_user; }
    QStringList tags() const { return m_tags; }
    QVariantList colors() const { return m_colors; }
    QString glyph() const { return m_glyph; }
    bool glyphIsLogo() const;
    QColor symbolColor() const { return m_symbolColor; }
    QColor lightGlyph() const { return m_lightGlyph; }
    QColor darkGlyph() const { return m_darkGlyph; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void serverIDChanged();
    void recordChanged();

private:
    void read();

    AppModel *m_app = nullptr;
    QMetaObject::Connection m_storeLink;
    QString m_serverID;
    bool m_exists = false;
    QString m_name, m_group, m_host, m_user;
    QStringList m_tags;
    QVariantList m_colors;
    QString m_glyph;
    QColor m_symbolColor = Qt::white;
    QColor m_lightGlyph, m_darkGlyph;
};
