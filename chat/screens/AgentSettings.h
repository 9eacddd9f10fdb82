#pragma once

// The rows of the Chat Settings sheet that change how the chat's agent works: one per agent
// option with choices, the permission mode, and automatic compaction with its thresholds.

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace AgentSettings {

// One option row: a toggle for an on/off option, else a picker of the option's choices.
struct OptionRow {
    QString id;
    QString name;
    bool toggle = false;
    bool on = false;   // toggle
    QString selection; // picker: the current value's text, matched against the choices' values
    QList<ConfigOption::Choice> choices;
    bool operator==(const OptionRow &) const = default;
};

// The options with at least one choice, in the listed order.
QList<OptionRow> optionRows(const QList<ConfigOption> &config);
// 30, 40, … 90 and the current threshold, each once, ascending.
QList<qint64> thresholds(qint64 current);
// "Ask", "Auto", "Full access".
QString permissionTitle(Permissions mode);

} // namespace AgentSettings
