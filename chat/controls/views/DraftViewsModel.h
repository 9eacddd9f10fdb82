#pragma once

// DraftViewsModel: what the draft chat's sidebar row and window title show, over the engine's app
// model: the typed text's preview (not while the draft is on screen), the folder label, and the
// saved servers the title's menu can move the draft to.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class AppModel;
class FolderPicker;
class SessionModel;
Q_MOC_INCLUDE("files/FolderPicker.h")

class DraftViewsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The draft's SessionModel.
    Q_PROPERTY(QObject *draft READ draft WRITE setDraft NOTIFY changed)
    // Follows the app's draft (the sidebar's row) instead of a given one.
    Q_PROPERTY(bool followsApp MEMBER m_followsApp)
    // Empty: the row shows "New chat" alone.
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY changed)
    // {id, name} per saved server, in the store's order.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)

public:
    explicit DraftViewsModel(QObject *parent = nullptr);

    QObject *draft() const;
    void setDraft(QObject *draft);
    QString preview() const;
    QString folderLabel() const;
    QVariantList servers() const;

    // The title's server menu: a new draft on that server carries over what was typed.
    Q_INVOKABLE void moveTo(const QString &serverID);
    // A picker of the folder the draft's agent will work in, starting at its folder; its choice
    // becomes the draft's folder. One at a time: a new one replaces the last. None without a draft.
    Q_INVOKABLE FolderPicker *makeFolderPicker();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
    QPointer<SessionModel> m_draft;
    QPointer<FolderPicker> m_picker;
    bool m_followsApp = false;
    QMetaObject::Connection m_text;
    QMetaObject::Connection m_info;
};
