#include "chat/screens/AgentSettings.h"

#include <algorithm>

namespace AgentSettings {

QList<OptionRow> optionRows(const QList<ConfigOption> &config)
{
    QList<OptionRow> rows;
    for (const ConfigOption &option : config) {
        if (!option.options || option.options->isEmpty())
            continue;
        OptionRow row;
        row.id = option.id;
        row.name = option.name;
        row.toggle = option.isToggle();
        row.on = option.isOn();
        row.selection = option.currentText().value_or(QString());
        row.choices = *option.options;
        rows << row;
    }
    return rows;
}

QList<qint64> thresholds(qint64 current)
{
    QList<qint64> list{30, 40, 50, 60, 70, 80, 90};
    if (!list.contains(current))
        list << current;
    std::sort(list.begin(), list.end());
    return list;
}

QString permissionTitle(Permissions mode)
{
    switch (mode) {
    case Permissions::ask:
        return QStringLiteral("Ask");
    case Permissions::autoMode:
        return QStringLiteral("Auto");
    case Permissions::full:
        return QStringLiteral("Full access");
    }
    return QStringLiteral("Ask");
}

} // namespace AgentSettings
