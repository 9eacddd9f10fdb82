#pragma once

// What the composer shows of a draft chat: what it still needs (with the banner's words and
// its button), and the texts of its sidebar row and window title.

#include "chat/controls/DraftRequirement.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ControlsServer;
class SessionModel;

class DraftModel : public QObject {
    Q_OBJECT
    // "" when the draft may send; else the requirement: "unreachable", "credential", "notReady",
    // "unsupported", "aiOff", "connecting" or "setUp".
    Q_PROPERTY(QString requirement READ requirement NOTIFY changed)
    // Whether the banner shows: a requirement other than a credential, with the server's record.
    Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString button READ button NOTIFY changed)
    Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)

public:
    DraftModel(SessionModel *model, ControlsServer *server, QObject *parent = nullptr);

    std::optional<DraftRequirement> check() const;
    QString requirement() const;
    bool showsBanner() const;
    QString symbol() const;
    QString message() const;
    QString button() const;
    QString folderLabel() const;
    QString serverName() const;

    // The banner's button: log in, try again, turn AI on, or ask for the Set Up sheet.
    Q_INVOKABLE void act();
    // The Set Up sheet went away (by any means): the draft is filled from the server again.
    Q_INVOKABLE void setUpDismissed();

    // The draft's folder as its title shows it: "Home folder" for the empty folder.
    static QString folderLabel(const QString &cwd);
    // The sidebar row's preview of the typed text: the trimmed text, none while the draft is on
    // screen or its text is blank.
    static std::optional<QString> preview(const QString &composerText, bool showingDraft);

Q_SIGNALS:
    void changed();
    // "Set Up…": the host presents the server's Set Up sheet for the draft's agent.
    void setUpRequested(const QString &agent);

private:
    QPointer<SessionModel> m_model;
    QPointer<ControlsServer> m_server;
};
