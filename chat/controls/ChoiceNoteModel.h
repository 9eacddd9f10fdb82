#pragma once

// The line under the controls: the chat's last failed choice, else its note about changed API
// keys with Undo, else nothing.

#include <QObject>
#include <QPointer>
#include <QString>

class SessionModel;

class ChoiceNoteModel : public QObject {
    Q_OBJECT
    // "problem", "key" or "" (nothing shows).
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)

public:
    explicit ChoiceNoteModel(SessionModel *model, QObject *parent = nullptr);

    QString kind() const;
    QString text() const;
    QString symbol() const;

    // The close button: clears the problem, or the key note (the keys stay as they are).
    Q_INVOKABLE void close();
    // Puts the agent, keys and options from before the key change back.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void changed();

private:
    QPointer<SessionModel> m_model;
};
