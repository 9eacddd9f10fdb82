#include "chat/transcript/WorkStretchTexts.h"

#include <QSet>

#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// One template for a count of one and one with "%d" for any other count.
QString counted(int count, const char *one, const char *many)
{
    if (count == 1)
        return QString::fromUtf8(one);
    return QString::fromUtf8(many).replace(QStringLiteral("%d"), QString::number(count));
}

bool ended(const ToolCallItem &call)
{
    return call.status == QStringLiteral("completed") || call.status == QStringLiteral("failed");
}

bool failed(const ToolCallItem &call)
{
    return call.status == QStringLiteral("failed");
}

// A backslash before a backtick leaves the backtick; every other backtick goes; then trimmed.
QString cleanTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c == QLatin1Char('\\') && i + 1 < title.size() && title.at(i + 1) == QLatin1Char('`')) {
            out.append(QLatin1Char('`'));
            ++i;
        } else if (c != QLatin1Char('`')) {
            out.append(c);
        }
    }
    return out.trimmed();
}

} // namespace

bool isGuardianReview(const ToolCallItem &call)
{
    if (call.toolCallID().startsWith(QStringLiteral("guardian_assessment:")))
        return true;
    return call.kind == QStringLiteral("think") && call.title == QStringLiteral("Guardian Review");
}

std::optional<QString> reviewedAction(const ToolCallItem &call)
{
    if (!call.output)
        return std::nullopt;
    const QStringList lines = call.output->toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("Action: ")))
            continue;
        QString action = line.mid(8);
        if (action.startsWith(QStringLiteral("shell ")))
            action.remove(0, 6);
        if (action.startsWith(QStringLiteral("exec ")))
            action.remove(0, 5);
        return action;
    }
    return std::nullopt;
}

QString activityText(const ToolCallItem &call)
{
    if (isGuardianReview(call)) {
        if (const auto action = reviewedAction(call))
            return QStringLiteral("Reviewing ") + *action + ellipsis;
        return QStringLiteral("Reviewing") + ellipsis;
    }
    const QString title = cleanTitle(call.title);
    if (title.isEmpty())
        return QStringLiteral("Working") + ellipsis;
    if (call.kind == QStringLiteral("execute"))
        return QStringLiteral("Running ") + title + ellipsis;
    return title + ellipsis;
}

QList<const ToolCallItem *> toolCalls(const WorkStretch &stretch)
{
    QList<const ToolCallItem *> calls;
    for (const TranscriptItem &item : stretch.items) {
        if (const auto *call = item.as<ToolCallItem>())
            calls.append(call);
    }
    return calls;
}

QString summary(const WorkStretch &stretch)
{
    int reviews = 0, other = 0, commands = 0, edits = 0, reads = 0, searches = 0, fetches = 0, deletes = 0, moves = 0;
    QSet<QString> editedPaths;
    for (const ToolCallItem *call : toolCalls(stretch)) {
        if (isGuardianReview(*call)) {
            ++reviews;
            continue;
        }
        if (!call->kind) {
            ++other;
            continue;
        }
        const QString &kind = *call->kind;
        if (kind == QStringLiteral("execute")) {
            ++commands;
        } else if (kind == QStringLiteral("edit")) {
            ++edits;
            for (const auto &diff : call->diffs)
                editedPaths.insert(diff.path);
        } else if (kind == QStringLiteral("read")) {
            ++reads;
        } else if (kind == QStringLiteral("search")) {
            ++searches;
        } else if (kind == QStringLiteral("fetch")) {
            ++fetches;
        } else if (kind == QStringLiteral("delete")) {
            ++deletes;
        } else if (kind == QStringLiteral("move")) {
            ++moves;
        } else {
            ++other;
        }
    }
    const int files = editedPaths.isEmpty() ? edits : int(editedPaths.size());

    QStringList phrases;
    if (commands > 0)
        phrases << counted(commands, "ran 1 command", "ran %d commands");
    if (files > 0)
        phrases << counted(files, "edited 1 file", "edited %d files");
    if (reads > 0)
        phrases << counted(reads, "read 1 file", "read %d files");
    if (searches > 0)
        phrases << counted(searches, "searched once", "searched %d times");
    if (fetches > 0)
        phrases << counted(fetches, "fetched 1 page", "fetched %d pages");
    if (deletes > 0)
        phrases << counted(deletes, "deleted 1 file", "deleted %d files");
    if (moves > 0)
        phrases << counted(moves, "moved 1 file", "moved %d files");
    if (other > 0)
        phrases << counted(other, "used 1 tool", "used %d tools");
    else if (phrases.isEmpty() && reviews > 0)
        phrases << counted(reviews, "reviewed 1 action", "reviewed %d actions");

    if (!phrases.isEmpty()) {
        QString text = phrases.join(QStringLiteral(", "));
        text[0] = text.at(0).toUpper();
        return text;
    }
    const bool thought = std::any_of(stretch.items.cbegin(), stretch.items.cend(),
                                     [](const TranscriptItem &item) { return item.is<ThoughtItem>(); });
    if (stretch.items.isEmpty() || thought)
        return QStringLiteral("Thought");
    return counted(int(stretch.items.size()), "1 warning", "%d warnings");
}

std::optional<QString> nowText(const WorkStretch &stretch)
{
    const auto calls = toolCalls(stretch);
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (!ended(**it))
            return activityText(**it);
    }
    if (!stretch.items.isEmpty() && stretch.items.last().is<ThoughtItem>())
        return QStringLiteral("Thinking") + ellipsis;
    return std::nullopt;
}

int failedCount(const WorkStretch &stretch)
{
    int count = 0;
    for (const ToolCallItem *call : toolCalls(stretch))
        count += !isGuardianReview(*call) && failed(*call);
    return count;
}

int deniedCount(const WorkStretch &stretch)
{
    int count = 0;
    for (const ToolCallItem *call : toolCalls(stretch))
        count += isGuardianReview(*call) && failed(*call);
    return count;
}

std::optional<double> duration(const WorkStretch &stretch)
{
    std::optional<Date> start, end;
    const auto take = [&](const std::optional<Date> &at, const std::optional<Date> &updatedAt) {
        if (at && (!start || *at < *start))
            start = at;
        if (updatedAt && (!end || *updatedAt > *end))
            end = updatedAt;
    };
    for (const TranscriptItem &item : stretch.items) {
        if (const auto *thought = item.as<ThoughtItem>())
            take(thought->at, thought->updatedAt);
        else if (const auto *call = item.as<ToolCallItem>())
            take(call->at, call->updatedAt);
    }
    if (!start || !end)
        return std::nullopt;
    const double seconds = end->secondsSince(*start);
    if (seconds < 1.0)
        return std::nullopt;
    return seconds;
}

QList<ChatPicture> images(const WorkStretch &stretch)
{
    QList<ChatPicture> pictures;
    for (const ToolCallItem *call : toolCalls(stretch))
        pictures += call->images;
    return pictures;
}
