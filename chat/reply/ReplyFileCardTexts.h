#pragma once

// What one file card under a reply shows for its file's state: the second line (kind and size,
// the download's progress, where it was saved, why it failed), the controls beside it, whether
// "Open as Administrator…" is offered, and the card's commands in menu order.

#include "files/ServerFileDownloads.h"
#include "files/Transfer.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ReplyFileCardTexts {
// The phrase the server's file access uses when only an administrator may read a file.
extern const QString adminPhrase;

// A byte count in the file style ("0 KB", "1.2 MB").
QString fileSizeText(qint64 bytes);
// "<Kind> · <size>", or the size alone when the name's extension names no known kind.
QString kindAndSize(const QString &name, std::optional<qint64> size);
// "Saved to Downloads · 2.4 MB" for a file in `downloads`, else "Saved as <name> · <size>"; the size
// only when it can be read.
QString savedLine(const QUrl &file, const QString &downloads);
// A refusal that carries the administrator phrase, as a sentence (capital first letter, a full
// stop unless it ends in ".", "!" or "?"); any other message unchanged.
QString failureSentence(const QString &message);
// The line of a transfer: "3.1 MB of 12 MB", "Starting…", "Saving…", "Stopped." or its failure.
QString transferStatus(Transfer::State state, qint64 done, qint64 total, const QString &message);
} // namespace ReplyFileCardTexts

struct ReplyFileCommand {
    QString action; // "open", "download", "showInFinder", "showInFiles", "copyPath", "saveCopy", "copy", "openBeside"
    QString title;
    bool operator==(const ReplyFileCommand &) const = default;
};

struct ReplyFileCardLook {
    enum class Controls {
        spinner,  // checking: a small busy indicator
        confirm,  // confirming: Download, Not Now
        progress, // running: the transfer's fraction and Stop
        dismiss,  // a transfer that ended without the file, or a failure: (admin) and Dismiss
        actions,  // available, saved: the action bar of the commands
    };

    QString name;
    QString line;
    bool failure = false; // the line is a failure sentence (warning symbol)
    bool copied = false;  // the line is "Copied"
    Controls controls = Controls::spinner;
    double fraction = 0;
    bool offerAdmin = false;
    QList<ReplyFileCommand> commands;
    // The saved file (for its icon), when saved.
    QUrl file;

    // `chatOnServer`: the card is shown in a chat on the file's server. `copied`: the file was
    // just copied.
    static ReplyFileCardLook of(const ServerFileDownloads::State &state, const QString &path, bool chatOnServer, bool copied,
                                const QString &downloads);
};
