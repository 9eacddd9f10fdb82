#pragma once

// The permissions control of one chat: the current mode as the button shows it, the popover's
// rows, and what choosing a row does.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class SessionModel;

class PermissionsControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit PermissionsControlModel(SessionModel *model, QObject *parent = nullptr);

    QString title() const;
    QString symbol() const;
    QString tooltip() const;
    // {title, detail, symbol, selected} per mode: Ask, Auto, Full access.
    QVariantList rows() const;

    // The row at `index` was chosen: full access goes to the composer's confirmation, the current
    // mode sends nothing, another mode is sent to the chat.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void changed();
    // Ask the person to confirm full access (the composer applies it on confirmation).
    void confirmFullAccess();

private:
    QPointer<SessionModel> m_model;
};
