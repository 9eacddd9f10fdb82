#pragma once

#include "chat/session/TranscriptItem.h"
#include "core/Date.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// What the transcript item view shows beside the cards that have rules of their own: the lines of
// the notices, the divider text of an agent switch, and the labels and text parts of a message the
// user typed.

// How a notice line is set: its font, its colour and whether its text can be selected.
struct NoticeLine {
    enum class Style { captionSecondary, calloutRed, captionTertiary };

    QString symbol;
    QString text;
    Style style = Style::captionSecondary;
    bool selectable = false;

    bool operator==(const NoticeLine &) const = default;
};

// The line of a notice that is drawn as a label; none for the notices that get a view of their
// own (outdated agent, an agent that refused root, agent switch, fork, connection request,
// connections changed).
std::optional<NoticeLine> noticeLine(const NoticeItem &notice);

// The button under an agent's refusal to run as root: what it opens for the server ("setUp": the
// Set Up sheet, "server": the server's page with its agent sandbox switch) and its title.
struct RootFixAction {
    QString action;
    QString title;

    bool operator==(const RootFixAction &) const = default;
};
RootFixAction rootFixAction(const QString &fix);
// "Stopped", "Stopped: the reply hit its length limit", "The agent declined", or "Stopped: " and
// the reason with underscores as spaces.
QString stopText(const QString &reason);
// "Switched to <agent>", and for the chat's latest switch " · " and the model's name (the current
// choice of the chat's "model" option, else the model chosen but not yet confirmed).
QString switchText(const QString &agent, bool latestSwitch, const SessionInfo &info,
                   const std::optional<QString> &pendingModelName);

// The chat a fork came from: the first listed chat with that id, else the first archived one.
std::optional<SessionInfo> forkSource(const QString &from, const QList<SessionInfo> &sessions,
                                      const QList<SessionInfo> &archived);
// "Forked from “<name>”": the title the fork notice recorded, else the source chat's title, else
// "another chat".
QString forkedCaption(const QString &title, const std::optional<SessionInfo> &source);

// "Repeat · " and the message's time, short and without a date, in the given zone.
QString repeatLabel(const Date &at, const QTimeZone &zone = QTimeZone::systemTimeZone());
// "Goal", or "Goal · " and the limit ("90m", "2h").
QString goalLabel(const std::optional<qint64> &goalMinutes);

// One text part of a user message as its block shows it.
struct UserTextPart {
    QString text;
    bool pasted = false;
    QString findLeaf; // "u0", "u1", …: the part's position among the text parts

    bool operator==(const UserTextPart &) const = default;
};

// The message's text parts in order; an empty part keeps its position but gets no block.
QList<UserTextPart> userTextParts(const UserMessageItem &message);
