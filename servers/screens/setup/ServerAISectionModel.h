#pragma once

// The "AI" section of a server's page: whether agents may work on the server, whether they run in
// its agent sandbox, the daemon row, and the way to removing the daemon. Turning AI off and
// removing the daemon happen in their sheets (TurnOffAIModel, RemoveVantleModel), which this
// section opens; turning the sandbox off asks first.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

class ServerAISectionModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool windowsOnly READ windowsOnly NOTIFY changed)
    Q_PROPERTY(QString windowsText READ windowsText CONSTANT)
    Q_PROPERTY(bool aiOn READ aiOn NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString sandboxStatus READ sandboxStatus NOTIFY changed)
    Q_PROPERTY(QString sandboxSymbol READ sandboxSymbol NOTIFY changed)
    Q_PROPERTY(bool sandboxToggleShown READ sandboxToggleShown NOTIFY changed)
    Q_PROPERTY(bool sandboxOn READ sandboxOn NOTIFY changed)
    Q_PROPERTY(bool removeShown READ removeShown NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(bool confirmingOff READ confirmingOff WRITE setConfirmingOff NOTIFY changed)
    Q_PROPERTY(bool removing READ removing WRITE setRemoving NOTIFY changed)
    Q_PROPERTY(bool confirmingNoSandbox READ confirmingNoSandbox WRITE setConfirmingNoSandbox NOTIFY changed)
    Q_PROPERTY(QString sandboxQuestion READ sandboxQuestion NOTIFY changed)
    Q_PROPERTY(QString sandboxQuestionMessage READ sandboxQuestionMessage CONSTANT)

public:
    explicit ServerAISectionModel(QObject *parent = nullptr);

    // Only the Windows label: the server is known to be Windows and no Windows daemon is carried.
    bool windowsOnly() const;
    QString windowsText() const;
    bool aiOn() const;
    QString problem() const { return m_problem.value_or(QString()); }
    // The sandbox line (empty when none shows) and its symbol.
    QString sandboxStatus() const;
    QString sandboxSymbol() const;
    bool sandboxToggleShown() const;
    bool sandboxOn() const;
    bool removeShown() const;
    QString footer() const;
    bool confirmingOff() const { return m_confirmingOff; }
    void setConfirmingOff(bool value);
    bool removing() const { return m_removing; }
    void setRemoving(bool value);
    bool confirmingNoSandbox() const { return m_confirmingNoSandbox; }
    void setConfirmingNoSandbox(bool value);
    QString sandboxQuestion() const;
    QString sandboxQuestionMessage() const;

    // The "AI agents" switch: on turns agents on at once; off opens the turn-off sheet.
    Q_INVOKABLE void setAIOn(bool on);
    // The "Sandbox agents" switch: on turns the sandbox on at once; off asks first.
    Q_INVOKABLE void setSandboxOn(bool on);
    // "Turn Off Sandbox" in the question.
    Q_INVOKABLE void turnOffSandbox();
    // The turn-off sheet's "Also Remove Vantle from This Server…": that sheet gives way to removal.
    Q_INVOKABLE void alsoRemove();

    QCoro::Task<void> turnOnAI();
    QCoro::Task<void> switchSandbox(bool enabled);

private:
    void setProblem(std::optional<QString> value);

    std::optional<QString> m_problem;
    bool m_confirmingOff = false;
    bool m_removing = false;
    bool m_confirmingNoSandbox = false;
};
