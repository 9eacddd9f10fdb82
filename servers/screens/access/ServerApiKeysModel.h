#pragma once

// The "API keys" section of a server's page: which provider API keys the server's daemon holds,
// what new chats there use for each provider variable (a key, a provider plan or a custom
// provider), and the choice sheet that sends one of this device's keys, picks a plan, goes back to
// the server's own key or removes keys. Shown only while the server's connection is connected.
// Main thread only.

#include "agents/ApiKey.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/CredentialList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;
class ServerConnection;
struct Server;

class ServerApiKeysModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY shownChanged)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY shownChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rowValues NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QStringList footerLines READ footerLines NOTIFY rowsChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(QString changing READ changingText NOTIFY changingChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY changingChanged)
    Q_PROPERTY(QVariantList choices READ choiceValues NOTIFY changingChanged)

public:
    // One row of the section.
    struct Row {
        enum class Kind { variable, extraKey };
        Kind kind = Kind::variable;
        QString envName;
        QString label;                  // the provider's display name
        QString use;                    // what new chats use, or (extra key) the key's label
        bool canChange = false;         // variable rows: "Change…" is offered
        std::optional<QString> removal; // the removal item's title, when there is one
        QString fingerprint;            // extra key rows
        bool operator==(const Row &) const = default;
    };

    // One option of the choice sheet.
    struct Choice {
        enum class Kind { key, plan, planSignIn, serverKey, noKey };
        Kind kind = Kind::key;
        QString title;
        std::optional<QString> subtitle; // the key's note ("On this server") or the removal note
        bool destructive = false;
        QString fingerprint; // key only
        bool operator==(const Choice &) const = default;
    };

    ServerApiKeysModel(AppModel &app, QUuid serverID, QObject *parent = nullptr);
    // For QML: `app` and `serverId` are set before the section shows.
    explicit ServerApiKeysModel(QObject *parent = nullptr);
    ~ServerApiKeysModel() override;

    void bind(AppModel *app, QUuid serverID);
    QObject *appObject() const;
    void setAppObject(QObject *app);
    QString serverIdText() const;
    void setServerIdText(const QString &id);

    // Whether the section shows at all: its connection is connected.
    bool shown() const;
    // The daemon's last answer; none until the first load succeeds.
    const std::optional<CredentialList> &list() const { return m_list; }
    bool loaded() const { return m_list.has_value(); }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    QString emptyText() const;
    QStringList footerLines() const;

    // The rules, each worked out from the last answer, the agents and this device's keys.
    QStringList rowVariables() const;
    QList<Row> rows() const;
    QVariantList rowValues() const;
    QString useText(const QString &envName) const;
    std::optional<QString> planUse(const QString &envName) const;
    // The first agent without a custom provider whose plan stands in for the variable first.
    std::optional<AgentInfo> planAgent(const QString &envName) const;
    std::optional<QString> customProviderTitle(const QString &envName) const;
    bool canChange(const QString &envName) const;
    int serverKeyCount(const QString &envName) const;
    bool daemonHas(const QString &envName) const;
    std::optional<QString> removalNote(const QString &envName) const;
    // This device's keys for the variable, its default first.
    QList<ApiKey> keysForEnv(const QString &envName) const;

    // The choice sheet: open while `changing` names a variable.
    const std::optional<QString> &changing() const { return m_changing; }
    QString changingText() const { return m_changing.value_or(QString()); }
    QString sheetTitle() const;
    QList<Choice> choices() const;
    QVariantList choiceValues() const;

    QCoro::Task<void> load();
    // Sends one of this device's keys as the variable's default on the server.
    QCoro::Task<void> sendKey(ApiKey key);
    QCoro::Task<void> removeVariable(QString envName);
    QCoro::Task<void> removeKey(QString envName, QString fingerprint);
    // Sets (or with none removes) the server's stored choice for the variable and saves it.
    void setKeyChoice(const std::optional<QString> &choice, const QString &envName);

    // The view's actions.
    Q_INVOKABLE void change(const QString &envName);
    Q_INVOKABLE void cancelChange();
    Q_INVOKABLE void choose(int choice);
    // The sheet has gone: work waiting for that runs now.
    Q_INVOKABLE void sheetDismissed();
    Q_INVOKABLE void remove(int row);
    // A plan sign-in asked for by `planSignInRequested` succeeded: the variable uses the plan.
    Q_INVOKABLE void signedInWithPlan(const QString &envName, const QString &planID);

Q_SIGNALS:
    void shownChanged();
    void rowsChanged();
    void problemChanged();
    void changingChanged();
    // The person chose to use a plan they are not signed in to: the app's plan sign-in runs.
    void planSignInRequested(QString envName, QString agentID, QString planID);

private:
    ServerConnection *connection() const;
    std::optional<Server> server() const;
    QString describe(const std::exception &error) const;
    void setProblem(std::optional<QString> value);
    void setChanging(std::optional<QString> value);
    void run(const char *what, std::function<QCoro::Task<void>(QPointer<ServerApiKeysModel>)> work);
    void loadWhenShown();
    void wire(AppModel &app);

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    std::optional<CredentialList> m_list;
    std::optional<QString> m_changing;
    std::function<void()> m_afterChange;
    std::optional<QString> m_problem;
};
