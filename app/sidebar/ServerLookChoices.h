#pragma once

// The colour and icon choices of one saved server for the pickers, the colour menu and the
// sheets: every choice with its title, whether it is selected and a preview of the server's icon
// with it; choosing saves into the server's record at once, a colour picked continuously once it
// has rested. The server is looked up again on every change, so the marks follow a saved choice.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

class AppModel;
#include "servers/Server.h"
#include <optional>
Q_MOC_INCLUDE("app/model/AppModel.h")

class ServerLookChoices : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    // Each choice: {id (the stored text, "" for Automatic), title, selected, colors (three
    // "#rrggbb" stops), glyph (a symbol name or "logo:" and a name), symbolColor}.
    Q_PROPERTY(QVariantMap automaticColor READ automaticColor NOTIFY changed)
    Q_PROPERTY(QVariantList namedColors READ namedColors NOTIFY changed)
    Q_PROPERTY(QVariantList customColors READ customColors NOTIFY changed)
    Q_PROPERTY(QVariantMap automaticIcon READ automaticIcon NOTIFY changed)
    Q_PROPERTY(QVariantList symbols READ symbols NOTIFY changed)
    Q_PROPERTY(QVariantList logos READ logos NOTIFY changed)
    // "Automatic: what <name> is".
    Q_PROPERTY(QString automaticCaption READ automaticCaption NOTIFY changed)
    // The colour the server is drawn with now, "#rrggbb": where a custom colour starts.
    Q_PROPERTY(QString baseColor READ baseColor NOTIFY changed)
    // The server's stored colour text, "" for Automatic.
    Q_PROPERTY(QString color READ color NOTIFY changed)

public:
    explicit ServerLookChoices(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString serverID() const;
    void setServerID(const QString &serverID);

    bool exists() const;
    QString serverName() const;
    QVariantMap automaticColor() const;
    QVariantList namedColors() const;
    QVariantList customColors() const;
    QVariantMap automaticIcon() const;
    QVariantList symbols() const;
    QVariantList logos() const;
    QString automaticCaption() const;
    QString baseColor() const;
    QString color() const;

    // Saves the colour choice at once: a palette's id, or "" for Automatic.
    Q_INVOKABLE void chooseColor(const QString &id);
    // A colour from a well or panel, as sRGB components: saved once it has rested.
    Q_INVOKABLE void pickColor(double red, double green, double blue);
    // Saves the icon choice at once: its stored text, or "" for Automatic.
    Q_INVOKABLE void chooseIcon(const QString &icon);

Q_SIGNALS:
    void appChanged();
    void serverIDChanged();
    void changed();

private:
    std::optional<Server> current() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QMetaObject::Connection m_watch;
};
