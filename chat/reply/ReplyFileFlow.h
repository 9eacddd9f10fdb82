#pragma once

// What happens when the person clicks a file a reply names, and which files a settled reply
// offers as cards: the flow between the person's opening choice, the downloads of server files
// and the places a file can open (beside the chat, in a Files view, with the default application).

#include "chat/reply/ReplyFileOpening.h"
#include "chat/reply/ReplyPiece.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class QObject;
class ServerFileDownloads;

// Where the flow opens what it found; the app's side.
class ReplyFilePlaces {
public:
    virtual ~ReplyFilePlaces() = default;
    virtual std::optional<QString> home(const QUuid &serverID) = 0;
    // A document of the server in the app's viewer, as a tab beside the chat.
    virtual void openDocumentBeside(const QUuid &serverID, const QString &chatID, const QString &path) = 0;
    // An address of the server itself in the app's browser, as a tab beside the chat.
    virtual void openWebBeside(const QUuid &serverID, const QString &chatID, const QUrl &url) = 0;
    // The folder beside the chat with the file selected.
    virtual void showFileBesideChat(const QString &folder, const std::optional<QString> &select, const QString &path,
                                    const QString &chatID, const QUuid &serverID) = 0;
    // A saved copy the person asked to open (the caller's rules decide how it opens).
    virtual void openSaved(const QUuid &serverID, const std::optional<QString> &chatID, const QString &path,
                           const QUrl &file) = 0;
    // A file only an administrator may read: `sheet` (the card's administrator password sheet) asks
    // for the password, and what sudo read opens beside the chat as a document. Nothing where the
    // app reads nothing as administrator.
    virtual void openAsAdministrator(QObject * /*sheet*/, const QUuid & /*serverID*/, const QString & /*chatID*/,
                                     const QString & /*path*/)
    {}
};

namespace ReplyFileFlow {
// The click on a server path: by the person's choice, open it beside the chat, show it in Files,
// or download it (and open it). A file that cannot be located for the first two is fetched so
// that its card says why. `blockID` is reply id + "/" + block key when the click came from a
// reply block.
QCoro::Task<void> openServerPath(ServerFileDownloads *downloads, ReplyFilePlaces *places, ReplyFileOpening preference,
                                 QUuid serverID, std::optional<QString> chatID, QString path, QStringList alternatives,
                                 std::optional<QString> blockID);

// A link of a settled reply that may become a file card: the server path, the key of the block
// that names it and the link as written.
struct Offer {
    QString path;
    QString blockKey;
    QString link;
    bool operator==(const Offer &) const = default;
};
// The server files with a known extension that the reply's text runs link to, each once (the
// first block that names it), in text order.
QList<Offer> offers(const QList<ReplyPiece> &pieces, const QString &cwd, const std::optional<QString> &home);
} // namespace ReplyFileFlow
