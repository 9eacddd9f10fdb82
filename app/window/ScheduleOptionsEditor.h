#pragma once

// The sheet that fixes which model a schedule's runs use and how much its agent thinks: the
// agent's options section for the schedule's agent, seeded from the options the schedule keeps,
// and Save, which sends the schedule back to its daemon with the options chosen and everything
// else as the daemon listed it. A failed save shows its sentence and keeps the sheet open. Main
// thread only.

#include "agents/AgentOptionsSection.h"
#include "core/TaskHandle.h"
#include "daemon/wire/RequestParams.h"
#include "daemon/wire/ScheduleInfo.h"

#include <QObject>
#include <QString>

#include <functional>

class ScheduleOptionsEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString scheduleName READ scheduleName CONSTANT)
    // "Runs <agent> in <folder>".
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(AgentOptionsSection *options READ options CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    using Save = std::function<QCoro::Task<void>(ScheduleParams)>;
    using Describe = std::function<QString(const std::exception &)>;

    ScheduleOptionsEditor(ScheduleInfo schedule, QString agentName, AgentOptionsSection::Fetch fetch, Save save,
                          Describe describe, QObject *parent = nullptr);
    ~ScheduleOptionsEditor() override;

    // The options a schedule keeps, as the section's dictionary (texts of their values).
    static QMap<QString, QString> configOf(const ScheduleInfo &schedule);
    // The schedule as the daemon listed it, with `config` as its options.
    static ScheduleParams paramsFor(const ScheduleInfo &schedule, const QMap<QString, QString> &config);

    QString title() const { return tr("Edit Schedule"); }
    QString scheduleName() const { return m_schedule.name; }
    QString summary() const;
    AgentOptionsSection *options() const { return m_options; }
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }

    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    // Saved: the sheet closes.
    void done();

private:
    ScheduleInfo m_schedule;
    QString m_agentName;
    AgentOptionsSection *m_options = nullptr;
    Save m_save;
    Describe m_describe;
    bool m_working = false;
    QString m_problem;
    TaskHandle m_task;
};
