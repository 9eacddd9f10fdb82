/*
 * Answers what to show for one option from its own copy of it. Two numberings exist side by side:
 * rows() lists the choices as they come, while the dot methods count just the effort levels left
 * by effortChoices().
 */
#include "chat/controls/EffortPicker.h"

#include <QCoreApplication>

QString EffortPicker::labelName() const
{
    const auto choice = m_option.currentChoice();
    return choice ? choice->name : m_option.name;
}

EffortTone EffortPicker::labelTone() const
{
    const auto choice = m_option.currentChoice();
    return EffortTone::of(choice ? std::optional<QString>(choice->value) : std::nullopt, choices());
}

QString EffortPicker::tooltip() const
{
    const auto choice = m_option.currentChoice();
    const QString shown = choice ? choice->name : QCoreApplication::translate("EffortControl", "Default");
    return QCoreApplication::translate("EffortControl", "%1: %2").arg(m_option.name, shown);
}

int EffortPicker::dotCount() const
{
    const auto levels = effortChoices(choices());
    // A single level leaves nothing to choose between, so no dots are offered.
    return levels.size() >= 2 ? int(levels.size()) : 0;
}

std::optional<int> EffortPicker::selectedDot() const
{
    const auto levels = effortChoices(choices());
    for (qsizetype i = 0; i < levels.size(); ++i) {
        // sends() asks isCurrent() too, so picking the marked dot again sends nothing. A current
        // "default" matches no level and gives no dot.
        if (m_option.isCurrent(levels.at(i).value))
            return int(i);
    }
    return std::nullopt;
}

std::optional<QString> EffortPicker::dotValue(int position) const
{
    const auto levels = effortChoices(choices());
    if (position < 0 || position >= levels.size())
        return std::nullopt;
    return levels.at(position).value;
}

QList<EffortPicker::Row> EffortPicker::rows() const
{
    QList<Row> out;
    const auto all = choices();
    for (const auto &choice : all)
        out.append(Row{choice.value, choice.name, choice.description, m_option.isCurrent(choice.value),
                       EffortTone::of(choice.value, all)});
    return out;
}

bool EffortPicker::sends(const QString &value) const
{
    return !m_option.isCurrent(value);
}
