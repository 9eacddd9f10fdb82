/*
 * Words the small lines of the transcript: notices, agent switches, forks, repeat and goal labels,
 * and the text parts of a user's message. Each function works only from its arguments, apart from
 * the default locale that repeatLabel uses for the clock time. Where a name or title may be
 * lacking, the functions try the sources in a fixed order and end with a plain wording.
 */
#include "chat/transcript/TranscriptItemTexts.h"

#include "chat/transcript/DurationTexts.h"
#include "core/Overloaded.h"

#include <QDateTime>
#include <QLocale>

std::optional<NoticeLine> noticeLine(const NoticeItem &notice)
{
    using S = NoticeLine::Style;
    // The generic lambda at the end takes each kind without a lambda of its own, since an exact
    // match wins over a template. A kind added to the variant therefore compiles and shows no line
    // until it gets one here. The last value of a line makes its text selectable, which holds only
    // for agent warnings and status lines.
    return std::visit(
        Overloaded{
            [](const NoticeItem::Stopped &n) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("stop.circle"), stopText(n.reason), S::captionSecondary, false};
            },
            [](const NoticeItem::Error &n) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("exclamationmark.triangle.fill"), n.message, S::calloutRed, false};
            },
            [](const NoticeItem::NeedsCredential &n) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("key"), n.message, S::captionSecondary, false};
            },
            [](const NoticeItem::Moved &n) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("folder"), QStringLiteral("Now working in ") + n.path, S::captionSecondary,
                                  false};
            },
            [](const NoticeItem::AgentWarning &n) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("exclamationmark.triangle"), n.text, S::captionSecondary, true};
            },
            [](const NoticeItem::Status &n) -> std::optional<NoticeLine> {
                return NoticeLine{n.symbol, n.text, S::captionSecondary, true};
            },
            [](const NoticeItem::KeysChanged &) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("key"), QStringLiteral("API key changed"), S::captionSecondary, false};
            },
            [](const NoticeItem::GoalContinues &) -> std::optional<NoticeLine> {
                return NoticeLine{QStringLiteral("arrow.turn.down.right"), QStringLiteral("Continuing the goal\u2026"),
                                  S::captionTertiary, false};
            },
            [](const auto &) -> std::optional<NoticeLine> { return std::nullopt; },
        },
        notice.kind);
}

RootFixAction rootFixAction(const QString &fix)
{
    if (fix == QLatin1String("turn_on_sandbox"))
        return {QStringLiteral("server"), QStringLiteral("Open Server Settings")};
    // Installing bubblewrap, or an ordinary login for the agents, and any fix this app does not
    // know: Set Up looks at the server afresh.
    return {QStringLiteral("setUp"), QStringLiteral("Open Set Up")};
}

QString stopText(const QString &reason)
{
    if (reason == QLatin1String("cancelled"))
        return QStringLiteral("Stopped");
    if (reason == QLatin1String("max_tokens"))
        return QStringLiteral("Stopped: the reply hit its length limit");
    if (reason == QLatin1String("refusal"))
        return QStringLiteral("The agent declined");
    // An unlisted reason is shown in its own words: "time_limit" gives "Stopped: time limit".
    QString words = reason;
    words.replace(u'_', u' ');
    return QStringLiteral("Stopped: ") + words;
}

QString switchText(const QString &agent, bool latestSwitch, const SessionInfo &info,
                   const std::optional<QString> &pendingModelName)
{
    QString text = QStringLiteral("Switched to ") + agent;
    // The session's info holds the present model choice, which says nothing about an earlier
    // switch, so older dividers name only the agent.
    if (!latestSwitch)
        return text;
    // The option may be absent or have no current choice; either way the pending name is used, and
    // without that the text ends after the agent.
    const auto option = info.option(QStringLiteral("model"));
    const auto choice = option ? option->currentChoice() : std::nullopt;
    if (choice)
        text += QStringLiteral(" \u00b7 ") + choice->name;
    else if (pendingModelName)
        text += QStringLiteral(" \u00b7 ") + *pendingModelName;
    return text;
}

std::optional<SessionInfo> forkSource(const QString &from, const QList<SessionInfo> &sessions, const QList<SessionInfo> &archived)
{
    // Pointers keep the loop from copying either list; the chat found is returned as a copy.
    for (const QList<SessionInfo> *list : {&sessions, &archived})
        for (const SessionInfo &info : *list)
            if (info.id == from)
                return info;
    return std::nullopt;
}

QString forkedCaption(const QString &title, const std::optional<SessionInfo> &source)
{
    QString name = title;
    // The source is asked only when the notice recorded no title. A source whose own title is
    // empty still ends as "another chat".
    if (name.isEmpty() && source && source->title)
        name = *source->title;
    if (name.isEmpty())
        name = QStringLiteral("another chat");
    return QStringLiteral("Forked from \u201c") + name + QStringLiteral("\u201d");
}

QString repeatLabel(const Date &at, const QTimeZone &zone)
{
    // The moment is moved to the zone before its time of day is taken, so a message sent at 23:30
    // UTC reads as 00:30 one hour further east. The default locale decides how the time is
    // written.
    const QDateTime time = at.toQDateTime().toTimeZone(zone);
    return QStringLiteral("Repeat \u00b7 ") + QLocale().toString(time.time(), QLocale::ShortFormat);
}

QString goalLabel(const std::optional<qint64> &goalMinutes)
{
    if (!goalMinutes)
        return QStringLiteral("Goal");
    return QStringLiteral("Goal \u00b7 ") + shortDuration(*goalMinutes);
}

QList<UserTextPart> userTextParts(const UserMessageItem &message)
{
    QList<UserTextPart> parts;
    // Counts text parts only, the empty ones included. For "hi", a picture, "" and "log" the
    // result is "u0" for "hi" and "u2" for "log". The find leaf depends on this number, so
    // skipping the count for an empty part would shift the keys after it.
    int position = 0;
    for (const Content &part : message.content.toList()) {
        const auto *text = std::get_if<Content::Text>(&part.value);
        if (!text)
            continue;
        // Any text part after the first counts as pasted, even when the first is empty and gets no
        // block.
        if (!text->text.isEmpty())
            parts.append(UserTextPart{text->text, position > 0, QStringLiteral("u%1").arg(position)});
        ++position;
    }
    return parts;
}
