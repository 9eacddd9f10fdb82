#pragma once

// The daemon's record of one chat and the smaller records and enumerations it shares with the
// session events.

#include "core/Date.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/JSONValue.h"
#include "connection/wire/TolerantEnum.h"

#include <QLocale>
#include <QString>

#include <optional>

enum class SessionStatus { idle, working, needsApproval, error, closed, unknown };
template <>
struct TolerantEnumTraits<SessionStatus> {
    static constexpr TolerantEnumCase<SessionStatus> cases[] = {
        {SessionStatus::idle, "idle"},   {SessionStatus::working, "working"}, {SessionStatus::needsApproval, "needs_approval"},
        {SessionStatus::error, "error"}, {SessionStatus::closed, "closed"},   {SessionStatus::unknown, "unknown"},
    };
    static constexpr SessionStatus fallback = SessionStatus::unknown;
};
// True for working and needsApproval.
bool isBusy(SessionStatus status);

enum class GoalPhase { running, complete, blocked, limit, stopped, unknown };
template <>
struct TolerantEnumTraits<GoalPhase> {
    static constexpr TolerantEnumCase<GoalPhase> cases[] = {
        {GoalPhase::running, "running"}, {GoalPhase::complete, "complete"}, {GoalPhase::blocked, "blocked"},
        {GoalPhase::limit, "limit"},     {GoalPhase::stopped, "stopped"},   {GoalPhase::unknown, "unknown"},
    };
    static constexpr GoalPhase fallback = GoalPhase::unknown;
};

// Listed from asking before acting to full access.
enum class Permissions { ask, autoMode, full };
template <>
struct TolerantEnumTraits<Permissions> {
    static constexpr TolerantEnumCase<Permissions> cases[] = {
        {Permissions::ask, "ask"},
        {Permissions::autoMode, "auto"},
        {Permissions::full, "full"},
    };
    static constexpr Permissions fallback = Permissions::ask;
};

struct ContextUsage {
    qint64 used = 0;
    qint64 size = 0;

    static ContextUsage fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ContextUsage &) const = default;
};

struct Cost {
    double amount = 0;
    QString currency;

    static Cost fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    // "< $0.01", "≈ $12.50", "< 0.01 EUR", "≈ 1.234,50 EUR" (two fraction digits in the locale).
    QString text(const QLocale &locale = QLocale()) const;
    bool operator==(const Cost &) const = default;
};

struct GoalState {
    std::optional<QString> goalId;
    QString text;
    GoalPhase state = GoalPhase::unknown;
    qint64 turns = 0;
    std::optional<Date> startedAt;
    std::optional<QString> message;
    std::optional<qint64> maxMinutes;

    static GoalState fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const GoalState &) const = default;
};

// One agent setting of a chat.
struct ConfigOption {
    struct Choice {
        QString value;
        QString name;
        std::optional<QString> description;
        std::optional<QString> group;

        static Choice fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Choice &) const = default;
    };

    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> category;
    QString type;
    std::optional<JSONValue> currentValue;
    std::optional<QList<Choice>> options;

    static ConfigOption fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ConfigOption &) const = default;

    // The current value as text: a string itself, a number's shortest text with ".0" for whole
    // numbers, a flag "on" or "off"; nothing for other kinds or no value.
    std::optional<QString> currentText() const;
    // Whether a choice value stands for the current value: equal to its text, or, for a number,
    // a choice value that reads as the same number ("2" and "2.0" both stand for 2).
    bool isCurrent(const QString &choiceValue) const;
    // The first choice whose value equals the current value's text; else, for a number, the first
    // choice whose value reads as that number.
    std::optional<Choice> currentChoice() const;
    // The choices' values, lower-cased, are exactly {on, off}.
    bool isToggle() const;
    // The current value's text, lower-cased, is "on".
    bool isOn() const;
};

struct SlashCommand {
    struct Input {
        std::optional<QString> hint;
        static Input fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Input &) const = default;
    };
    QString name;
    std::optional<QString> description;
    std::optional<Input> input;

    static SlashCommand fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const SlashCommand &) const = default;
};

// One chat as the daemon lists it.
struct SessionInfo {
    QString id;
    QString agent;
    std::optional<QString> title;
    QString cwd;
    SessionStatus status = SessionStatus::unknown;
    Date createdAt;
    Date updatedAt;
    qint64 lastSeq = 0;
    qint64 pendingApprovals = 0;
    std::optional<qint64> pendingQuestions;
    qint64 queuedPrompts = 0;
    QList<ConfigOption> config;
    std::optional<ContextUsage> context;
    std::optional<Cost> cost;
    std::optional<Permissions> permissions;
    std::optional<GoalState> goal;
    std::optional<QString> scheduleId;
    std::optional<StringMap> keys;
    std::optional<Date> archivedAt;
    std::optional<QString> forkedFrom;
    std::optional<bool> unread;
    std::optional<qint64> readSeq;
    std::optional<qint64> compactAt;

    static SessionInfo fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const SessionInfo &) const = default;

    // The first setting whose category is exactly this one; settings without one are skipped.
    std::optional<ConfigOption> option(const QString &category) const;
};

// The short text of a count: 999, 1.5k, 10k, 1.5M, 2B.
QString compactCount(qint64 n);

size_t qHash(const ContextUsage &value, size_t seed = 0) noexcept;
size_t qHash(const Cost &value, size_t seed = 0) noexcept;
size_t qHash(const GoalState &value, size_t seed = 0) noexcept;
size_t qHash(const ConfigOption::Choice &value, size_t seed = 0) noexcept;
size_t qHash(const ConfigOption &value, size_t seed = 0) noexcept;
size_t qHash(const SlashCommand::Input &value, size_t seed = 0) noexcept;
size_t qHash(const SlashCommand &value, size_t seed = 0) noexcept;
size_t qHash(const SessionInfo &value, size_t seed = 0) noexcept;
