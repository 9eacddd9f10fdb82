/*
 * Turns the daemon's JSON into the records of a chat and derives short texts from them. Each
 * fromJson wraps its value in a DaemonObject and reads it key by key as required or optional
 * members; nested records are read by naming their type in that request. For an agent setting,
 * currentText() is the base: isCurrent(), currentChoice() and isOn() start from its result, so a
 * change to how it writes a value changes what they match.
 */
#include "connection/wire/SessionInfo.h"

#include <cmath>
#include <cstdio>

bool isBusy(SessionStatus status)
{
    return status == SessionStatus::working || status == SessionStatus::needsApproval;
}

ContextUsage ContextUsage::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ContextUsage{o.required<qint64>("used"), o.required<qint64>("size")};
}

Cost Cost::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Cost{o.required<double>("amount"), o.required<QString>("currency")};
}

QString Cost::text(const QLocale &locale) const
{
    const QString code = currency.toUpper();
    const bool dollars = code == QLatin1String("USD");
    // Amounts under a cent are not rounded: 0.004 USD reads "< $0.01", and 0 lands here too. 0.01
    // itself goes on and reads "≈ $0.01" in an English locale.
    if (amount < 0.01)
        return dollars ? QStringLiteral("< $0.01") : QStringLiteral("< 0.01 ") + code;
    const QString number = locale.toString(amount, 'f', 2);
    return dollars ? QStringLiteral("≈ $") + number : QStringLiteral("≈ ") + number + QLatin1Char(' ') + code;
}

GoalState GoalState::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    GoalState goal;
    goal.goalId = o.optional<QString>("goalId");
    goal.text = o.required<QString>("text");
    goal.state = o.required<GoalPhase>("state");
    goal.turns = o.required<qint64>("turns");
    goal.startedAt = o.optional<Date>("startedAt");
    goal.message = o.optional<QString>("message");
    goal.maxMinutes = o.optional<qint64>("maxMinutes");
    return goal;
}

ConfigOption::Choice ConfigOption::Choice::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    Choice choice;
    choice.value = o.required<QString>("value");
    choice.name = o.required<QString>("name");
    choice.description = o.optional<QString>("description");
    choice.group = o.optional<QString>("group");
    return choice;
}

ConfigOption ConfigOption::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ConfigOption option;
    option.id = o.required<QString>("id");
    option.name = o.required<QString>("name");
    option.description = o.optional<QString>("description");
    option.category = o.optional<QString>("category");
    option.type = o.required<QString>("type");
    // Kept as a JSON value since a setting's value may be text, a number or a flag; currentText()
    // makes it comparable to the choices' text.
    option.currentValue = o.optional<JSONValue>("currentValue");
    option.options = o.optional<QList<Choice>>("options");
    return option;
}

namespace {

// A number as the option values read it: 1 gives 1.0, 0.5 gives 0.5.
QString numberValueText(double n)
{
    // Below 9007199254740992, which is 2 to the power of 53, a whole double is held exactly and
    // fits qint64, so the cast loses nothing: 200000 becomes "200000.0". Larger whole numbers skip
    // this branch.
    if (std::isfinite(n) && std::floor(n) == n && std::fabs(n) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(n)) + QStringLiteral(".0");
    if (!std::isfinite(n))
        return QString::number(n);
    return QString::fromLatin1(daemonNumberText(n));
}

} // namespace

std::optional<QString> ConfigOption::currentText() const
{
    if (!currentValue)
        return std::nullopt;
    // Each accessor is dereferenced only in the case for its own kind. A null, list or object
    // gives no text, so such a setting matches no choice.
    switch (currentValue->kind()) {
    case JSONValue::Kind::string:
        return *currentValue->string();
    case JSONValue::Kind::number:
        return numberValueText(*currentValue->number());
    case JSONValue::Kind::boolean:
        return *currentValue->boolean() ? QStringLiteral("on") : QStringLiteral("off");
    default:
        return std::nullopt;
    }
}

namespace {

// A choice value that reads as a finite number equal to n (surrounding spaces are not allowed).
bool sameNumber(const QString &choiceValue, double n)
{
    if (choiceValue.isEmpty() || choiceValue.trimmed().size() != choiceValue.size())
        return false;
    bool ok = false;
    const double parsed = choiceValue.toDouble(&ok);
    return ok && std::isfinite(parsed) && parsed == n;
}

} // namespace

bool ConfigOption::isCurrent(const QString &choiceValue) const
{
    const auto text = currentText();
    if (!text)
        return false;
    if (choiceValue == *text)
        return true;
    // Text is set only if currentValue is, so the dereference holds. The value 2 has the text
    // "2.0": choice "2.0" matched above and "2" matches here, but a string value "2.0" does not
    // match the choice "2".
    return currentValue->kind() == JSONValue::Kind::number && sameNumber(choiceValue, *currentValue->number());
}

std::optional<ConfigOption::Choice> ConfigOption::currentChoice() const
{
    const auto text = currentText();
    if (!text || !options)
        return std::nullopt;
    for (const Choice &choice : *options) {
        if (choice.value == *text)
            return choice;
    }
    if (currentValue->kind() != JSONValue::Kind::number)
        return std::nullopt;
    // A second pass rather than one merged loop, so an exact text match wins over list order: for
    // the value 2 and the choices "2", "2.0" the first pass already returned "2.0". Only a list
    // without that text, such as "1", "2", gets here.
    for (const Choice &choice : *options) {
        if (sameNumber(choice.value, *currentValue->number()))
            return choice;
    }
    return std::nullopt;
}

bool ConfigOption::isToggle() const
{
    if (!options)
        return false;
    bool on = false, off = false;
    for (const Choice &choice : *options) {
        const QString value = choice.value.toLower();
        if (value == QLatin1String("on"))
            on = true;
        else if (value == QLatin1String("off"))
            off = true;
        else
            return false;
    }
    // Both must have turned up: a list with only "on" or an empty list is no toggle, while repeats
    // such as "On", "on", "off" still are one.
    return on && off;
}

bool ConfigOption::isOn() const
{
    const auto text = currentText();
    // Does not ask whether the setting is a toggle. A string "ON" and the flag true both count;
    // the number 1 does not, as its text is "1.0".
    return text && text->toLower() == QLatin1String("on");
}

SlashCommand::Input SlashCommand::Input::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Input{o.optional<QString>("hint")};
}

SlashCommand SlashCommand::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    SlashCommand command;
    command.name = o.required<QString>("name");
    command.description = o.optional<QString>("description");
    command.input = o.optional<Input>("input");
    return command;
}

SessionInfo SessionInfo::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    SessionInfo info;
    info.id = o.required<QString>("id");
    info.agent = o.required<QString>("agent");
    info.title = o.optional<QString>("title");
    info.cwd = o.required<QString>("cwd");
    info.status = o.required<SessionStatus>("status");
    info.createdAt = o.required<Date>("createdAt");
    info.updatedAt = o.required<Date>("updatedAt");
    info.lastSeq = o.required<qint64>("lastSeq");
    info.pendingApprovals = o.required<qint64>("pendingApprovals");
    // nullopt stays apart from 0 here, unlike pendingApprovals, which is read as required.
    info.pendingQuestions = o.optional<qint64>("pendingQuestions");
    info.queuedPrompts = o.required<qint64>("queuedPrompts");
    info.config = o.required<QList<ConfigOption>>("config");
    info.context = o.optional<ContextUsage>("context");
    info.cost = o.optional<Cost>("cost");
    info.permissions = o.optional<Permissions>("permissions");
    info.goal = o.optional<GoalState>("goal");
    info.scheduleId = o.optional<QString>("scheduleId");
    info.keys = o.optional<StringMap>("keys");
    info.archivedAt = o.optional<Date>("archivedAt");
    info.forkedFrom = o.optional<QString>("forkedFrom");
    info.unread = o.optional<bool>("unread");
    info.readSeq = o.optional<qint64>("readSeq");
    info.compactAt = o.optional<qint64>("compactAt");
    return info;
}

std::optional<ConfigOption> SessionInfo::option(const QString &category) const
{
    for (const ConfigOption &option : config) {
        if (option.category && *option.category == category)
            return option;
    }
    return std::nullopt;
}

namespace {

// n / unit with one fraction digit ("%.1f"), a trailing ".0" removed.
QString oneDecimal(qint64 n, double unit)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(n) / unit);
    QString text = QString::fromLatin1(buffer);
    // The check comes after rounding, so 1999 over 1000 prints as "2.0" and ends as "2".
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

// Each limit decides unit and precision: 1500 gives "1.5k", 12345 drops the fraction and gives
// "12k", 12345678 gives "12.3M". 9999 rounds to "10k", the same text as 10000, so the two ranges
// meet there. Negative counts take the first branch and print in full.
QString compactCount(qint64 n)
{
    if (n <= 999)
        return QString::number(n);
    if (n <= 9999)
        return oneDecimal(n, 1000.0) + QLatin1Char('k');
    if (n <= 999999)
        return QString::number(std::llround(static_cast<double>(n) / 1000.0)) + QLatin1Char('k');
    if (n <= 999999999)
        return oneDecimal(n, 1e6) + QLatin1Char('M');
    return oneDecimal(n, 1e9) + QLatin1Char('B');
}

// A field left out of a hash only causes more collisions, but one hashed and not compared would
// break lookups in QHash, so the fields here must be among those operator== compares.
size_t qHash(const ContextUsage &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.used, value.size);
}
size_t qHash(const Cost &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.amount, value.currency);
}
size_t qHash(const GoalState &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.goalId, value.text, value.state, value.turns, value.startedAt, value.message,
                           value.maxMinutes);
}
size_t qHash(const ConfigOption::Choice &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.value, value.name, value.description, value.group);
}
size_t qHash(const ConfigOption &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.name, value.description, value.category, value.type, value.currentValue,
                           value.options);
}
size_t qHash(const SlashCommand::Input &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.hint);
}
size_t qHash(const SlashCommand &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.name, value.description, value.input);
}
// updatedAt and lastSeq take part, so a reading of the same chat with newer values is a different
// key; use id to follow one chat.
size_t qHash(const SessionInfo &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.agent, value.title, value.cwd, value.status, value.createdAt, value.updatedAt,
                           value.lastSeq, value.pendingApprovals, value.pendingQuestions, value.queuedPrompts, value.config,
                           value.context, value.cost, value.permissions, value.goal, value.scheduleId, value.keys,
                           value.archivedAt, value.forkedFrom, value.unread, value.readSeq, value.compactAt);
}
