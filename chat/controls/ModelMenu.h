#pragma once

// The model menu of one chat, for as long as it is open: the chat agent's models grouped by
// provider, every other installed agent with its models (loaded while the menu is open), the
// agent's on/off model switches, and for "opencode" the providers it could still use.

#include "chat/controls/ProviderHints.h"
#include "core/TaskHandle.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/SessionInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>


#include <functional>
#include <optional>

class ControlsServer;
class SessionModel;

class ModelMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY rowsChanged)
    Q_PROPERTY(bool showingMore READ showingMore NOTIFY rowsChanged)
    // The row the arrow keys are on; -1 before the first.
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)

public:
    // One line of the menu, top to bottom.
    struct Row {
        enum class Kind {
            agentHeading, // title, letters
            groupHeading, // title, letters
            choice,       // a model: title, detail, selected, enabled, dimmed; agent, optionID, value
            hint,         // an agent without plan or key: title; agent
            loading,      // "Loading models…"
            unavailable,  // "Models unavailable"
            noModels,     // "This agent doesn't offer a choice of model."
            divider,
            toggle,   // an on/off switch: title, detail, selected (on); optionID
            more,     // "More providers…"
            provider, // title; envName, providerName, hasKeys
        };
        Kind kind = Kind::divider;
        QString title;
        QString detail;
        QString letters;
        bool selected = false;
        bool enabled = true;
        bool dimmed = false;
        QString agent;
        QString optionID;
        QString value;
        QString modelName;
        QString envName;
        bool hasKeys = false;
        bool operator==(const Row &) const = default;
    };

    // What the rows are made from.
    struct Inputs {
        SessionInfo info;
        bool isWorking = false;
        QList<AgentInfo> agents;
        QHash<QString, QList<ConfigOption>> others;
        QSet<QString> loading;
        bool showingMore = false;
        std::function<bool(const QString &)> hasKeys;
    };
    static QList<Row> rows(const Inputs &in);
    // The other agents: installed, not the chat's, in list order.
    static QList<AgentInfo> otherAgents(const QList<AgentInfo> &agents, const QString &chatAgent);
    // An agent other than the chat's that has no custom provider and misses its credential.
    static bool needsKey(const AgentInfo &agent);
    // Whether choosing the row does something: a model that may be chosen, a hint, "More
    // providers…" or a provider.
    static bool choosable(const Row &row);

    ModelMenu(SessionModel *model, ControlsServer *server, bool opensMore = false, QObject *parent = nullptr);
    ~ModelMenu() override;

    QList<Row> rows() const;
    QVariantList rowsForView() const;
    bool showingMore() const { return m_showingMore; }

    // Loads the other agents' models one at a time; started when the menu is shown.
    void start();
    // The row at `index` was chosen (a model, a hint, "More providers…" or a provider).
    Q_INVOKABLE void choose(int index);
    // The switch row at `index` was turned on or off.
    Q_INVOKABLE void toggle(int index, bool on);
    int highlighted() const { return m_highlighted; }
    // The arrow keys: to the next row that can be chosen, up (`step` < 0) or down; the first press
    // lands on the chosen model.
    Q_INVOKABLE void moveHighlight(int step);
    // Return: chooses the highlighted row.
    Q_INVOKABLE void chooseHighlighted();

Q_SIGNALS:
    void rowsChanged();
    void highlightedChanged();
    // Close the popover.
    void done();
    // A model of another agent was chosen: the composer switches the chat to it.
    void switchAgent(const QString &agent, const QString &optionID, const QString &value, const QString &modelName);
    void addKey(const QString &envName, const QString &name);
    void chooseKey(const QString &envName, const QString &name);

private:
    Inputs inputs() const;
    void setHighlighted(int index);
    void awaitCredential(const QString &agent);
    void setConfig(const ConfigOption &option, const QString &value);

    QPointer<SessionModel> m_model;
    QPointer<ControlsServer> m_server;
    QHash<QString, QList<ConfigOption>> m_others;
    QSet<QString> m_loading;
    bool m_showingMore = false;
    int m_highlighted = -1;
    TaskHandle m_loader;
};
