/*
 * Keeps a copy of the schedule, lets the options section edit its options, and on save() joins the
 * two into one request. The send runs as a task that reports back through changed(), and through
 * done() when it succeeded. The task can outlast the editor, so it checks that the editor still
 * exists before touching it.
 */
#include "app/window/ScheduleOptionsEditor.h"

#include <QPointer>

ScheduleOptionsEditor::ScheduleOptionsEditor(ScheduleInfo schedule, QString agentName, AgentOptionsSection::Fetch fetch,
                                             Save save, Describe describe, QObject *parent)
    : QObject(parent), m_schedule(std::move(schedule)), m_agentName(std::move(agentName)), m_save(std::move(save)),
      m_describe(std::move(describe))
{
    // Reads m_schedule because the schedule parameter has already been moved from.
    m_options = new AgentOptionsSection(m_schedule.agent, configOf(m_schedule), std::move(fetch), this);
    m_options->load();
}

ScheduleOptionsEditor::~ScheduleOptionsEditor()
{
    m_task.cancel();
}

QMap<QString, QString> ScheduleOptionsEditor::configOf(const ScheduleInfo &schedule)
{
    QMap<QString, QString> config;
    if (!schedule.config)
        return config;
    // An option whose value has no text form is left out, and so is missing from what save() sends
    // unless the section supplies it.
    for (auto it = schedule.config->begin(); it != schedule.config->end(); ++it)
        if (const auto text = AgentOptionsSection::valueText(it.value()))
            config.insert(it.key(), *text);
    return config;
}

ScheduleParams ScheduleOptionsEditor::paramsFor(const ScheduleInfo &schedule, const QMap<QString, QString> &config)
{
    ScheduleParams params;
    params.scheduleId = schedule.id;
    params.name = schedule.name;
    params.agent = schedule.agent;
    params.cwd = schedule.cwd;
    params.prompt = schedule.prompt;
    params.every = schedule.every;
    params.timeZone = schedule.timeZone;
    // Fields the daemon left out are sent with a definite value: permissions as ask, goal and
    // freshSession as false.
    params.permissions = schedule.permissions.value_or(Permissions::ask);
    for (auto it = config.begin(); it != config.end(); ++it)
        params.config.insert(it.key(), it.value());
    params.goal = schedule.goal.value_or(false);
    params.freshSession = schedule.freshSession.value_or(false);
    params.enabled = schedule.enabled;
    params.keys = schedule.keys;
    return params;
}

QString ScheduleOptionsEditor::summary() const
{
    return tr("Runs %1 in %2").arg(m_agentName, m_schedule.cwd);
}

void ScheduleOptionsEditor::save()
{
    // A second press while a save is running does nothing, so one editor has at most one save
    // under way.
    if (m_working)
        return;
    m_working = true;
    m_problem.clear();
    Q_EMIT changed();
    QPointer<ScheduleOptionsEditor> self(this);
    const ScheduleParams params = paramsFor(m_schedule, m_options->config());
    m_task = startTask("saving a schedule's options", [self, params, save = m_save](TaskHandle) -> QCoro::Task<void> {
        QString problem;
        try {
            co_await save(params);
        } catch (const std::exception &error) {
            // The describing function belongs to the editor; once that is gone, there is nobody to
            // show the sentence to.
            problem = self ? self->m_describe(error) : QString();
        }
        if (!self)
            co_return;
        self->m_working = false;
        self->m_problem = problem;
        Q_EMIT self->changed();
        if (problem.isEmpty())
            Q_EMIT self->done();
    });
}
