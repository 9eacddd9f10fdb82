#pragma once

// The model and effort pickers of one agent on one server, for a form that fixes which model a
// run uses and how much it thinks: the agent's options as its daemon lists them ("agents.options",
// through `fetch`), the pickers for the "model" and "thought_level" options, and the caller's
// option dictionary (option id to the chosen value's text), seeded with the values the agent uses
// now. A failed load shows no pickers and leaves the dictionary alone. Main thread only.

#include "core/TaskHandle.h"
#include "connection/wire/SessionInfo.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>

class AgentOptionsSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // [{id, label ("Model" or "Effort"), choices: [{value, name}], current}]
    Q_PROPERTY(QVariantList pickers READ pickers NOTIFY changed)

public:
    using Fetch = std::function<QCoro::Task<QList<ConfigOption>>(QString agent)>;

    AgentOptionsSection(QString agent, QMap<QString, QString> config, Fetch fetch, QObject *parent = nullptr);
    ~AgentOptionsSection() override;

    // The text a current value is kept as: a string unchanged, a number as its shortest decimal,
    // a Boolean as "on" or "off"; none for null, an array or an object.
    static std::optional<QString> valueText(const std::optional<JSONValue> &value);
    static bool shows(const ConfigOption &option);

    bool loaded() const { return m_loaded; }
    const QMap<QString, QString> &config() const { return m_config; }
    QVariantList pickers() const;

    // Loads once: an empty agent id loads nothing.
    void load();
    QCoro::Task<void> loadNow();
    Q_INVOKABLE void pick(const QString &optionID, const QString &value);

Q_SIGNALS:
    void changed();
    // The dictionary changed (seeded or picked).
    void configChanged(const QMap<QString, QString> &config);

private:
    QString m_agent;
    QMap<QString, QString> m_config;
    Fetch m_fetch;
    QList<ConfigOption> m_options;
    bool m_loaded = false;
    TaskHandle m_task;
};
