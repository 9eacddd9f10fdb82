#pragma once

// The new-chat server picker for QML: its title, the listed servers with their status lines and
// the highlighted one, the search, the arrow keys and Return, and choosing.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NewChatServerPicker;

class ServerPickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    // {serverID, name, status, highlighted} per listed server.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QString highlightedID READ highlightedID NOTIFY changed)
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY changed)

public:
    explicit ServerPickerModel(QObject *parent = nullptr);
    ~ServerPickerModel() override;

    QString title() const;
    QVariantList rows() const;
    QString emptyText() const;
    QString search() const;
    void setSearch(const QString &text);
    QString highlightedID() const;
    int highlightedIndex() const;

    Q_INVOKABLE void appear();
    // True when the key was taken (the list is not empty).
    Q_INVOKABLE bool move(int delta);
    Q_INVOKABLE void returnPressed();
    Q_INVOKABLE void choose(const QString &serverID);

    NewChatServerPicker *picker() const { return m_picker; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    NewChatServerPicker *m_picker = nullptr;
};
