/*
 * Carries out the opening of a server path named in a reply, and finds the files in a built reply
 * that can be offered as cards. Opening either downloads the file, or first locates it and shows
 * it beside the chat, with a download as the fallback. The offers come from the links already set
 * in the reply's text runs, so they can only name paths that were linked when the pieces were
 * built.
 */
#include "chat/reply/ReplyFileFlow.h"

#include "chat/reply/ReplyLink.h"
#include "chat/reply/ReplyPaths.h"
#include "chat/reply/ReplyTextActions.h"
#include "files/ServerFileDownloads.h"

#include <QPointer>
#include <QSet>

QCoro::Task<void> ReplyFileFlow::openServerPath(ServerFileDownloads *downloads, ReplyFilePlaces *places,
                                                ReplyFileOpening preference, QUuid serverID, std::optional<QString> chatID,
                                                QString path, QStringList alternatives, std::optional<QString> blockID)
{
    // The coroutine owns its by-value arguments across each wait, but `downloads` can be destroyed
    // meanwhile, so this is tested after a wait before going on.
    const QPointer<ServerFileDownloads> guard(downloads);
    const ReplyFileAction action = replyFileAction(path, preference, chatID.has_value());
    if (action == ReplyFileAction::download || action == ReplyFileAction::downloadAndOpen) {
        auto downloading = downloads->fetch(path, alternatives, serverID, blockID, false, false);
        co_await std::move(downloading);
        if (!guard || action != ReplyFileAction::downloadAndOpen)
            co_return;
        auto waiting = downloads->settled(serverID, path);
        // No file comes back when the download ended without one, and then nothing is opened.
        const std::optional<QUrl> file = co_await std::move(waiting);
        if (guard && file)
            places->openSaved(serverID, chatID, path, *file);
        co_return;
    }
    if (blockID)
        downloads->markChecking(path, serverID, *blockID);
    const std::optional<QString> found = co_await downloads->locate(path, alternatives, serverID);
    if (!guard)
        co_return;
    // Cleared whether or not the path was found, and before the outcome is acted on, so the card
    // doesn't stay at its busy indicator.
    downloads->clearChecking(path, serverID);
    if (found && chatID && action == ReplyFileAction::openBeside) {
        places->openDocumentBeside(serverID, *chatID, *found);
        co_return;
    }
    if (found && chatID && action == ReplyFileAction::showInFiles) {
        const PathLocation location = pathLocation(*found, QStringLiteral("/"), places->home(serverID));
        places->showFileBesideChat(location.folder, location.file, *found, *chatID, serverID);
        co_return;
    }
    // Reached when nothing was found, when there is no chat to show it beside, or when the action
    // is neither of the two above.
    co_await downloads->fetch(path, alternatives, serverID, blockID, false, false);
}

QList<ReplyFileFlow::Offer> ReplyFileFlow::offers(const QList<ReplyPiece> &pieces, const QString &cwd,
                                                  const std::optional<QString> &home)
{
    QList<Offer> result;
    QSet<QString> seen;
    const QSet<QString> &known = knownFileExtensions();
    for (const ReplyPiece &piece : pieces) {
        const auto *text = piece.as<ReplyPiece::Text>();
        if (!text)
            continue;
        const AttributedText built = text->run.text();
        for (const AttributedText::Run &run : built.runs()) {
            const TextAttributes &attributes = *run.attributes;
            // An offer has to name the block it belongs to, so a link without one can't be used.
            if (!attributes.link || attributes.block.isEmpty())
                continue;
            const ReplyLink link = ReplyLink::classify(*attributes.link, cwd, home);
            const auto *file = link.asServerFile();
            // A path linked in several paragraphs gives one offer, in the block where it first
            // appears.
            if (!file || seen.contains(file->path))
                continue;
            const auto extension = fileExtension(file->path);
            if (!extension || !known.contains(*extension))
                continue;
            // Paths turned down for their extension needn't be remembered, as the same path would
            // be turned down again.
            seen.insert(file->path);
            result.append({file->path, attributes.block, attributes.link->toString()});
        }
    }
    return result;
}
