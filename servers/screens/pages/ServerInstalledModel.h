#pragma once

// The "Installed by Vantle" section of a server's page: the agents the daemon reports installed
// (updated or removed one by one) and the items of the server's removal plan (removed one by one
// over SSH, with the sudo password typed here, else the saved one, when an item needs it). An
// agent that is both listed by the daemon and in the plan has one row, removed by the daemon or,
// when the daemon cannot, by its plan item. The plan is read again whenever the connection's state
// changes; one removal runs at a time.

#include "core/TaskHandle.h"
#include "core/ssh/SetupTypes.h"
#include "connection/wire/AgentInfo.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class ServerInstalledModel : public ServerSettingsSection {
    Q_OBJECT
    // Each installed agent: {id, name, version, note, updating, canUpdate, canRemove}.
    Q_PROPERTY(QVariantList agents READ agents NOTIFY changed)
    // Each item of the plan: {id, title, detail, command, showingCommand}.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    // The first load runs (no plan yet): a small progress indicator instead of the empty text.
    Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The results worth a row: {id, title, status, message, detail}.
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString passwordPrompt READ passwordPrompt NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    // Daemons from this version on remove agents.
    static constexpr const char *agentRemovalSince = "0.5.17";

    explicit ServerInstalledModel(QObject *parent = nullptr);

    // The confirmation's message for removing an item: the sudo sentence for an Admin item, and
    // for bubblewrap the way to keep it, joined by a space.
    static QString itemMessage(bool admin, const QString &id);
    // The plan's items that get a row of their own: not those of agents the daemon lists as
    // installed, whose agent rows stand for them.
    static QList<SetupStep> shownItems(const SetupPlan &plan, const QList<AgentInfo> &agents);
    ~ServerInstalledModel() override;

    QVariantList agents() const;
    QVariantList items() const;
    bool firstLoad() const { return m_loading && !m_plan; }
    bool empty() const;
    QVariantList results() const;
    bool waiting() const { return !m_waiting.isEmpty(); }
    QString passwordPrompt() const;
    bool working() const { return m_working; }
    QString problem() const { return m_problem.value_or(QString()); }
    const std::optional<SetupPlan> &plan() const { return m_plan; }
    QStringList waitingIDs() const { return m_waiting; }

    // The confirmation's title and message for an agent ("agent") or an item ("item").
    Q_INVOKABLE QString confirmTitle(const QString &kind, const QString &id) const;
    Q_INVOKABLE QString confirmMessage(const QString &kind, const QString &id) const;
    Q_INVOKABLE void toggleCommand(const QString &id);
    Q_INVOKABLE void updateAgent(const QString &id);
    Q_INVOKABLE void removeAgent(const QString &id);
    // Removes one item (its confirmation's "Remove"), with the saved sudo password when one is.
    Q_INVOKABLE void removeItem(const QString &id);
    // The password row's "Remove": the waiting items again, with the typed password.
    Q_INVOKABLE void removeWaiting(const QString &password);

    QCoro::Task<void> loadPlan();
    QCoro::Task<void> removeAgentNow(QString id);
    QCoro::Task<void> removeItemsNow(QStringList ids, QString typed);

protected:
    void bound() override;

private:
    void reload();
    std::optional<SetupStep> step(const QString &id) const;
    bool agentRemovalAvailable() const;

    std::optional<SetupPlan> m_plan;
    bool m_loading = false;
    bool m_working = false;
    std::optional<QString> m_problem;
    QList<SetupStepResult> m_results;
    QStringList m_waiting;
    QSet<QString> m_showingCommand;
    std::optional<TaskHandle> m_load;
};
