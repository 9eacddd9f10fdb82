/*
 * Loads an agent's options through the caller's fetch function, fills gaps in the option
 * dictionary from their current values and presents them as pickers. The dictionary holds what is
 * chosen, while m_options holds only what the daemon listed. A load or a pick updates the state
 * first, then emits changed, then configChanged if the dictionary was written.
 */
#include "agents/AgentOptionsSection.h"

#include "core/Errors.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

AgentOptionsSection::AgentOptionsSection(QString agent, QMap<QString, QString> config, Fetch fetch, QObject *parent)
    : QObject(parent), m_agent(std::move(agent)), m_config(std::move(config)), m_fetch(std::move(fetch))
{}

AgentOptionsSection::~AgentOptionsSection()
{
    m_task.cancel();
}

std::optional<QString> AgentOptionsSection::valueText(const std::optional<JSONValue> &value)
{
    if (!value)
        return std::nullopt;
    if (const QString *text = value->string())
        return *text;
    if (const auto number = value->number()) {
        QString shortest = QString::number(*number, 'g', QLocale::FloatingPointShortest);
        // Whole numbers get a decimal part: 3 prints as "3" and becomes "3.0", while 0.5 and 1e+30
        // stay as printed.
        if (!shortest.contains(u'.') && !shortest.contains(u'e') && !shortest.contains(u"inf") && !shortest.contains(u"nan"))
            shortest += QStringLiteral(".0");
        return shortest;
    }
    if (const auto flag = value->boolean())
        return *flag ? QStringLiteral("on") : QStringLiteral("off");
    return std::nullopt;
}

bool AgentOptionsSection::shows(const ConfigOption &option)
{
    return option.category == QStringLiteral("model") || option.category == QStringLiteral("thought_level");
}

QVariantList AgentOptionsSection::pickers() const
{
    QVariantList out;
    for (const ConfigOption &option : m_options) {
        if (!shows(option))
            continue;
        QVariantList choices;
        // An option that comes without a list of choices still gets a picker, with no entries.
        for (const ConfigOption::Choice &choice : option.options.value_or(QList<ConfigOption::Choice>()))
            choices.append(QVariantMap{{QStringLiteral("value"), choice.value}, {QStringLiteral("name"), choice.name}});
        // An entry in the dictionary wins over the daemon's value, even when it is an empty text.
        const QString current = m_config.contains(option.id) ? m_config.value(option.id)
                                                             : valueText(option.currentValue).value_or(QString());
        // shows() has let only two categories through, so whatever is not a model is the effort
        // option.
        out.append(QVariantMap{{QStringLiteral("id"), option.id},
                               {QStringLiteral("label"), option.category == QStringLiteral("model") ? tr("Model") : tr("Effort")},
                               {QStringLiteral("choices"), choices},
                               {QStringLiteral("current"), current}});
    }
    return out;
}

void AgentOptionsSection::load()
{
    QPointer<AgentOptionsSection> self(this);
    // Cancels an earlier load before its handle is replaced.
    m_task.cancel();
    m_task = startTask("loading an agent's options", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->loadNow();
    });
}

QCoro::Task<void> AgentOptionsSection::loadNow()
{
    QPointer<AgentOptionsSection> self(this);
    // Nothing can be asked for, so the section counts as loaded at once and seeds nothing.
    if (m_agent.isEmpty() || !m_fetch) {
        m_loaded = true;
        Q_EMIT changed();
        co_return;
    }
    QList<ConfigOption> options;
    bool failed = false;
    try {
        options = co_await m_fetch(m_agent);
    } catch (const std::exception &error) {
        // Nothing is shown for a failed load: the section has no pickers and the dictionary stays.
        qInfo("agent options: loading failed: %s", qPrintable(errorText(error)));
        failed = true;
    }
    // The section may have been destroyed while the fetch was awaited, so no member may be touched
    // before this check.
    if (!self)
        co_return;
    // A failure also drops options from an earlier load, which leaves the loop below nothing to
    // seed.
    m_options = failed ? QList<ConfigOption>() : options;
    bool seeded = false;
    for (const ConfigOption &option : std::as_const(m_options)) {
        // Only gaps are filled: if the dictionary has "x" for an option and the daemon reports
        // "y", "x" stays.
        if (!shows(option) || m_config.contains(option.id))
            continue;
        if (const auto text = valueText(option.currentValue)) {
            m_config.insert(option.id, *text);
            seeded = true;
        }
    }
    m_loaded = true;
    Q_EMIT changed();
    // Tells the caller only when an entry was added, so a load that finds every shown option
    // already set does not count as a change.
    if (seeded)
        Q_EMIT configChanged(m_config);
}

void AgentOptionsSection::pick(const QString &optionID, const QString &value)
{
    // Replaces any earlier value for the option; both signals follow even when the same value is
    // picked again.
    m_config.insert(optionID, value);
    Q_EMIT changed();
    Q_EMIT configChanged(m_config);
}
