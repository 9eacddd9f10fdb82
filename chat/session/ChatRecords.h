#pragma once

#include "core/Errors.h"
#include "connection/wire/Content.h"
#include "connection/wire/SessionInfo.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A message the user sent that the transcript has not recorded yet.
struct PendingMessage {
    QString clientID;
    QList<Content> content;
    qint64 afterSeq = 0;
    std::optional<qint64> goalMinutes;
    bool queued = false;
    bool notSent = false;
    bool held = false;
    bool mayHaveGone = false;
    bool waitsForCredential = false;
    std::optional<Permissions> goalPermissions;

    QString id() const { return QStringLiteral("user:") + clientID; }
    // The message's text parts joined with line feeds.
    QString text() const;
    // Whether a recorded user message without a client id is this message: the same text, up to
    // white space at both ends, and the same number of images.
    bool matches(const QList<Content> &content) const;

    bool operator==(const PendingMessage &) const = default;
};

// The number of image parts in a message's content.
int imagePartCount(const QList<Content> &content);

// Whether the chat offers an option with this id that is not a mode: at least one option with the
// id has no category or one other than "mode".
bool isNonModeOption(const QString &optionID, const SessionInfo &info);

// The note shown after a chat's API keys changed, with what the chat used before so that Undo
// can put it back.
struct KeyNote {
    struct Before {
        QString agent;
        QMap<QString, QString> keys;
        QMap<QString, QString> config;
        bool operator==(const Before &) const = default;
    };
    QString text;
    Before before;
    bool operator==(const KeyNote &) const = default;
};

// A draft on a Windows server needs a folder before its chat can be made.
class DraftFolderNeeded : public UserError {
public:
    DraftFolderNeeded()
        : UserError(QStringLiteral("Choose a folder for this chat first (the folder above the message), such as "
                                   "C:\\Users\\you."))
    {}
};

// New Chat with a Summary found the chat not finished compacting.
class CompactUnfinished : public UserError {
public:
    CompactUnfinished() : UserError(QStringLiteral("The chat didn't finish compacting, so Vantle didn't start a new one.")) {}
};
