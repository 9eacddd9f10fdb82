#pragma once

// What the effort control and its picker show for one effort option, and whether a choice is sent.

#include "chat/controls/EffortTone.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

class EffortPicker {
public:
    // One row of the picker: every choice of the option, "default" and "auto" included.
    struct Row {
        QString value;
        QString title;
        std::optional<QString> detail;
        bool selected = false;
        EffortTone tone; // neutral rows take the primary style
        bool operator==(const Row &) const = default;
    };

    explicit EffortPicker(ConfigOption option) : m_option(std::move(option)) {}

    const ConfigOption &option() const { return m_option; }
    QList<ConfigOption::Choice> choices() const { return m_option.options.value_or(QList<ConfigOption::Choice>()); }

    // The control's label: the current choice's name, or the option's name without one, in the
    // tone of the current choice.
    QString labelName() const;
    EffortTone labelTone() const;
    // "<option name>: <choice name>", or "<option name>: Default" without a current choice.
    QString tooltip() const;

    // The dots, only for two or more effort levels: how many, and the current one's position.
    int dotCount() const;
    std::optional<int> selectedDot() const;
    // The value of the effort level at a dot position; none outside the levels.
    std::optional<QString> dotValue(int position) const;

    QList<Row> rows() const;

    // Whether choosing `value` sends anything: not when it already stands for the current value
    // (a number matches a choice written as the same number).
    bool sends(const QString &value) const;

private:
    ConfigOption m_option;
};
