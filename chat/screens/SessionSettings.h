#pragma once

// SessionSettings: the Chat Settings sheet of one chat. It reads the chat's SessionModel, the
// server's connection and the app's stores, and sends every change through them: the name, the
// folder, the agent (confirmed in the agent-switch dialog), the agent's options, the permission
// mode (full access after a confirmation), automatic compaction and the credential.

#include "chat/screens/AgentSwitch.h"
#include "chat/screens/ChatCredentials.h"
#include "usage/UsageReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;
class FolderPicker;
class ServerConnection;
class SessionModel;

class SessionSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The chat's id on its server.
    Q_PROPERTY(QString chatID READ chatID NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool isDraft READ isDraft NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString agentTitle READ agentTitle NOTIFY changed)
    Q_PROPERTY(QVariantList agents READ agentsList NOTIFY changed)
    Q_PROPERTY(bool agentIsMenu READ agentIsMenu NOTIFY changed)
    Q_PROPERTY(QString providerLine READ providerLine NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(bool showsFolderButton READ showsFolderButton NOTIFY changed)
    Q_PROPERTY(bool folderButtonEnabled READ folderButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString folderNote READ folderNote NOTIFY changed)
    Q_PROPERTY(bool showsCompaction READ showsCompaction NOTIFY changed)
    Q_PROPERTY(bool compactOn READ compactOn NOTIFY changed)
    Q_PROPERTY(int compactAt READ compactAtValue NOTIFY changed)
    Q_PROPERTY(QVariantList thresholds READ thresholdList NOTIFY changed)
    Q_PROPERTY(QVariantList options READ optionList NOTIFY changed)
    Q_PROPERTY(int permissionIndex READ permissionIndex NOTIFY changed)
    Q_PROPERTY(bool confirmingFullAccess READ confirmingFullAccess NOTIFY changed)
    Q_PROPERTY(bool showsCredentials READ showsCredentials NOTIFY changed)
    Q_PROPERTY(QVariantList credentialPickers READ credentialPickerList NOTIFY changed)
    Q_PROPERTY(QString planHint READ planHint NOTIFY changed)
    Q_PROPERTY(QString planButton READ planButton NOTIFY changed)
    Q_PROPERTY(QString credentialFooter READ credentialFooter NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
    Q_PROPERTY(QString costText READ costText NOTIFY changed)
    Q_PROPERTY(QString createdText READ createdText NOTIFY changed)
    Q_PROPERTY(QString startedBy READ startedBy NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool showsSwitch READ showsSwitch NOTIFY changed)
    Q_PROPERTY(QVariantMap switchPrompt READ switchPromptMap NOTIFY changed)

public:
    SessionSettings(AppModel &app, SessionModel *model, QUuid serverID, QObject *parent = nullptr);
    ~SessionSettings() override;

    SessionModel *model() const;
    const QUuid serverID;

    // ---- What the sheet shows ----
    QString chatID() const;
    const QString &name() const { return m_name; }
    void setName(const QString &value);
    bool working() const { return m_working; }
    bool busy() const;
    bool isDraft() const;
    QString serverName() const;
    std::optional<AgentInfo> agent() const;
    QList<AgentInfo> installedAgents() const;
    QString agentTitle() const;
    bool agentIsMenu() const { return installedAgents().size() >= 2; }
    QString providerLine() const;
    QString folder() const;
    bool showsFolderButton() const;
    bool folderButtonEnabled() const;
    QString folderNote() const;
    bool showsCompaction() const;
    bool compactOn() const;
    int compactAtValue() const;
    int permissionIndex() const;
    bool confirmingFullAccess() const { return m_confirmingFullAccess; }
    QList<ChatCredentials::Picker> pickers() const;
    bool showsCredentials() const { return !pickers().isEmpty(); }
    QString planHint() const;
    QString planButton() const;
    QString credentialFooter() const;
    QString costText() const;
    // The chat's estimated usage ("≈ $1.20 · 12K tokens in, 3K out"); empty without a report
    // or with a report of no entries.
    QString usageText() const;
    const std::optional<UsageReport> &usage() const { return m_usage; }
    QString createdText() const;
    QString startedBy() const;
    QString problem() const;
    const QList<CredentialList::ServerKey> &serverKeys() const { return m_serverKeys; }
    const std::optional<AgentSwitch> &pendingSwitch() const { return m_pendingSwitch; }
    bool showsSwitch() const { return m_pendingSwitch.has_value(); }

    // ---- The person's changes ----
    // The sheet appeared: the name field takes the title, and the server's keys and the chat's
    // usage are read.
    Q_INVOKABLE void appear();
    // The sheet went (Done or otherwise): an edited name takes effect.
    Q_INVOKABLE void disappear() { commitName(); }
    // Return in the Name field.
    Q_INVOKABLE void commitName();
    Q_INVOKABLE void chooseAgent(const QString &agentID);
    Q_INVOKABLE void chooseSwitchButton(int index);
    Q_INVOKABLE void chooseFolder(const QString &path);
    // The folder picker of "Change Folder…" ("Move Chat", starting at the chat's folder); its
    // choice moves the chat. One at a time: a new one replaces the last.
    Q_INVOKABLE FolderPicker *makeFolderPicker();
    Q_INVOKABLE void setOptionValue(const QString &optionID, const QString &value);
    Q_INVOKABLE void setToggle(const QString &optionID, bool on);
    // 0 ask, 1 auto, 2 full access (which asks first).
    Q_INVOKABLE void choosePermission(int index);
    Q_INVOKABLE void confirmFullAccess();
    Q_INVOKABLE void cancelFullAccess();
    Q_INVOKABLE void setCompactOn(bool on);
    Q_INVOKABLE void chooseThreshold(int percent);
    // The entry at `entryIndex` of the picker for the variable.
    Q_INVOKABLE void chooseCredential(const QString &name, int entryIndex);
    // The plan button: asks the views to present the plan sign-in of the chat's agent.
    Q_INVOKABLE void requestPlanSignIn()
    {
        if (const auto a = agent())
            Q_EMIT planSignInRequested(a->id);
    }
    // The plan sign-in of the chat's agent succeeded: the chat's keys take the plan.
    Q_INVOKABLE void planSignedIn();

    // The running change tasks (for tests that wait for them).
    int runningTasks() const { return m_running; }

Q_SIGNALS:
    void nameChanged();
    void changed();
    // The plan button: the view presents the plan sign-in of the agent.
    void planSignInRequested(const QString &agentID);

private:
    ServerConnection &connection() const;
    void setWorking(bool value);
    void run(const char *what, std::function<QCoro::Task<void>()> body, bool marksWorking);
    QVariantList agentsList() const;
    QVariantList thresholdList() const;
    QVariantList optionList() const;
    QVariantList credentialPickerList() const;
    QVariantMap switchPromptMap() const;

    QPointer<AppModel> m_app;
    QPointer<SessionModel> m_model;
    QPointer<FolderPicker> m_picker;
    QString m_name;
    bool m_working = false;
    bool m_confirmingFullAccess = false;
    QList<CredentialList::ServerKey> m_serverKeys;
    std::optional<UsageReport> m_usage;
    std::optional<AgentSwitch> m_pendingSwitch;
    std::optional<AgentSwitchKeys::Choice> m_switchChoice;
    int m_running = 0;
};
