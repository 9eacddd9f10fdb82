#include "core/ssh/SftpFolderListing.h"

#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <libssh/sftp.h>

#include <algorithm>
#include <deque>

namespace {
using Batch = SftpBatch;
using remote_paths::joined;
using sftp_answers::answerError;
using sftp_answers::fromBatch;
using sftp_answers::handlePayload;
using sftp_answers::isFolderMode;
using sftp_answers::isOk;
using sftp_answers::pathPayload;
} // namespace

void SftpFolderListing::run(const QString &path, const std::function<void(QList<FileEntry>)> &handOnPiece)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    const auto failureOf = [this, &path](const Batch::Answer &answer) { return answerError(answer, path); };
    std::optional<QByteArray> handle;
    std::optional<CoreError> failure;
    bool opened = false;
    batch.send(Batch::opendir, pathPayload(path), [&](const Batch::Answer &answer) {
        opened = true;
        handle = Batch::handle(answer);
        if (!handle)
            failure = failureOf(answer);
    });
    m_channel.runBatch([&] { return opened; });
    if (failure)
        throw *failure;

    // The pieces not yet handed on, the last filling; a piece goes once it is full and what its
    // links lead to has come.
    struct Piece {
        QList<FileEntry> entries;
        int following = 0;
    };
    std::deque<Piece> pieces;
    bool ended = false;
    int reading = 0;
    const auto handOn = [&] {
        while (!pieces.empty() && pieces.front().following == 0
               && ((ended && !failure) || pieces.front().entries.size() >= SftpChannel::listBatch)) {
            QList<FileEntry> entries = std::move(pieces.front().entries);
            pieces.pop_front();
            if (!entries.isEmpty())
                handOnPiece(std::move(entries));
        }
    };
    // Reads are kept in flight (a server answers them in turn, each with the names after the one
    // before, the later ones with the end once the names are all read): eight at first, twice as
    // many with each answer full of names, so a long folder comes in a few round trips and a
    // short one costs a few reads more than it needs, each answered at once with the end (a
    // folder of 1,000 across 80 ms came a round trip sooner than with two at first).
    int ahead = SftpChannel::firstReadsAhead;
    std::function<void()> readOn = [&] {
        ++reading;
        batch.send(Batch::readdir, handlePayload(*handle), [&](const Batch::Answer &answer) {
            --reading;
            if (ended)
                return;
            const std::optional<QList<Batch::Name>> names = Batch::names(answer);
            if (!names) {
                ended = true;
                const std::optional<Batch::Status> status = Batch::status(answer);
                if (!(status && status->code == Batch::endOfFile))
                    failure = failureOf(answer);
                // Its answer is not waited for: the listing has what it needs.
                batch.send(Batch::close, handlePayload(*handle), [](const Batch::Answer &) {});
                handOn();
                return;
            }
            for (const Batch::Name &n : *names) {
                if (n.name.isEmpty() || n.name == "." || n.name == "..")
                    continue;
                if (pieces.empty() || pieces.back().entries.size() >= SftpChannel::listBatch)
                    pieces.emplace_back();
                Piece &piece = pieces.back();
                FileEntry entry = fromBatch(joined(path, remote_names::fromBytes(n.name)), n.attributes);
                entry.name = remote_names::fromBytes(n.name);
                piece.entries.append(entry);
                if (entry.kind != FileEntry::Kind::link)
                    continue;
                ++piece.following;
                const qsizetype k = piece.entries.size() - 1;
                batch.send(Batch::stat, pathPayload(entry.path), [&piece, k, &handOn](const Batch::Answer &target) {
                    --piece.following;
                    FileEntry &e = piece.entries[k];
                    if (const std::optional<Batch::Attributes> a = Batch::attributes(target)) {
                        e.isFolder = isFolderMode(a->permissions);
                    } else {
                        // Nothing at the end of it, or a loop (which servers report as nothing there).
                        const std::optional<Batch::Status> status = Batch::status(target);
                        e.isBroken = status && (status->code == SSH_FX_NO_SUCH_FILE || status->code == SSH_FX_NO_SUCH_PATH);
                    }
                    handOn();
                });
            }
            const int more = names->size() >= SftpChannel::listBatch / 2 && ahead < SftpChannel::mostReadsAhead ? ahead : 0;
            ahead += more;
            for (int i = 0; i <= more; ++i)
                readOn();
            handOn();
        });
    };
    for (int i = 0; i < ahead; ++i)
        readOn();
    const auto piecesWaiting = [&] {
        return std::any_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.following > 0; });
    };
    // Only the folder's close may be left in flight: its answer goes to no one.
    m_channel.runBatch([&] { return ended && reading == 0 && !piecesWaiting(); });
    if (failure)
        throw *failure;
    handOn();
}
