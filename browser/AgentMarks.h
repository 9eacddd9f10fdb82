#pragma once

// How the agent's acts and their outcomes are marked on screen: the symbol of each kind of act
// (its log lines and the asks waiting for the person), and the label of each outcome in the log.

#include <QString>

namespace agent_marks {

// The symbol name of an act ("click", "type", ...); the pointing hand for any other.
QString opSymbol(const QString &op);

// An outcome's label: its text, symbol and colour ("green", "orange", "red", "yellow", or
// "secondary" for an outcome not known, whose text is then the outcome capitalized word by word).
struct Outcome {
    QString text;
    QString symbol;
    QString tint;
    bool operator==(const Outcome &) const = default;
};
Outcome outcome(const QString &outcome);

} // namespace agent_marks
