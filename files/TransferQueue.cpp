/*
 * Keeps the transfers as a list model and runs each job in a task of its own. A transfer is put
 * into the list before its task starts; the run then picks a way to carry out the job, turns the
 * result or the exception into an end state, and has the queue announce it. Jobs point weakly to
 * the transfer and the queue, which may be gone after a wait, so both are tested again before the
 * end is recorded.
 */
#include "files/TransferQueue.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/RemoteNames.h"
#include "files/FileItem.h"
#include "files/FileOperations.h"
#include "files/FilesApp.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>

TransferQueue::TransferQueue(QObject *parent) : QAbstractListModel(parent) {}

void TransferQueue::insert(Transfer *transfer)
{
    transfer->setParent(this);
    beginInsertRows({}, 0, 0);
    m_transfers.prepend(transfer);
    endInsertRows();
    Q_EMIT countChanged();
    connect(transfer, &Transfer::stateChanged, this, [this, transfer] {
        // Looked up at each signal, because later transfers go in at the front: one inserted at
        // row 0 is at row 2 after two more.
        const qsizetype row = m_transfers.indexOf(transfer);
        if (row >= 0)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {stateRole});
    });
}

void TransferQueue::noteEnded(Transfer *transfer)
{
    m_lastEnded = transfer;
    Q_EMIT lastEndedChanged();
    const QPointer<TransferQueue> self(this);
    const QPointer<Transfer> ended(transfer);
    startTask("transfer ended note", [self, ended](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(endedNoteSeconds), handle);
        } catch (const TaskCancelled &) {
            // A cancelled wait does not return: it falls through, so the announcement is still
            // taken down.
            qCDebug(lcFiles, "the note of an ended transfer went early");
        }
        // If a second transfer ends 2 seconds after the first, the first one's timer finds the
        // second here and leaves it; the second's own timer clears it 6 seconds after the first
        // ended. A transfer deleted meanwhile leaves both pointers null, which compare equal, so
        // the signal still goes out.
        if (self && self->m_lastEnded == ended) {
            self->m_lastEnded = nullptr;
            Q_EMIT self->lastEndedChanged();
        }
    });
}

int TransferQueue::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent counts 0.
    return parent.isValid() ? 0 : int(m_transfers.size());
}

QVariant TransferQueue::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_transfers.size())
        return {};
    Transfer *transfer = m_transfers[index.row()];
    switch (role) {
    case transferRole:
        return QVariant::fromValue<QObject *>(transfer);
    case titleRole:
        return transfer->title();
    case stateRole:
        return QVariant::fromValue(transfer->state());
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferQueue::roleNames() const
{
    return {{transferRole, "transfer"}, {titleRole, "title"}, {stateRole, "state"}};
}

namespace {
QString transferText(const char *text)
{
    // Free functions have no tr(), so the translation context is named here.
    return QCoreApplication::translate("TransferQueue", text);
}

// What a finished copy says of the items it left out (empty when it left none).
QString skippedNote(const QStringList &skipped, bool isMove)
{
    if (skipped.isEmpty())
        return {};
    QStringList names;
    // Names three items at most and counts the others: five left out give three names and "2
    // more".
    for (const QString &path : skipped.mid(0, 3))
        names << QStringLiteral("“%1”").arg(remote_names::shown(fileName(path)));
    if (skipped.size() > 3)
        names << transferText("%1 more").arg(skipped.size() - 3);
    // The count is filled in before the names, so a file name that contains "%1" is not taken for
    // a place to fill.
    QString note = skipped.size() == 1
        ? transferText("%1 was left out: it leads nowhere or isn't a file or a folder.").arg(names.first())
        : transferText("%1 items were left out: they lead nowhere or aren't files or folders (%2).")
              .arg(skipped.size())
              .arg(names.join(QStringLiteral(", ")));
    if (isMove)
        note += QLatin1Char(' ') + transferText("The originals were kept.");
    return note;
}

// Carries the job out; what the person should hear of a copy that went through (or nothing).
QCoro::Task<QString> carryOut(const TransferJob &job)
{
    // A shared pointer of our own, so the copy can go on reporting and asking even if the transfer
    // is deleted during a wait.
    const std::shared_ptr<TransferProgress> progress = job.transfer->progress();
    // A download through sudo.
    if (job.admin && !job.isMove && job.to.isThisDevice()) {
        const auto browser = co_await serverBrowser(job.app, job.admin->admin.serverID);
        const FileItem &item = job.admin->item;
        // A listed link's mode is the link's own 0777, not what its copy should get.
        const std::optional<quint32> mode = item.isLink ? std::nullopt : item.mode;
        const CopyResult result = co_await browser->copyAsAdministrator(item.path, job.toPath, item.isFolder, item.size, mode,
                                                                        job.replace, job.admin->admin.password, progress);
        // The total is raised to the bytes copied but never lowered: 120 copied against 100
        // expected makes both 120, while 80 against 100 leaves the total at 100.
        if (job.transfer)
            job.transfer->update(result.bytes, std::max<quint64>(result.bytes, quint64(job.transfer->total())), QString());
        co_return QString();
    }
    // A move within one location is a rename.
    if (job.isMove && job.from == job.to) {
        if (job.replace) {
            const bool there = co_await itemExists(job.to, job.toPath, job.app);
            if (there)
                co_await deleteItem(job.to, job.toPath, job.app);
        }
        if (job.to.isThisDevice()) {
            moveLocalItem(job.fromPath, job.toPath);
        } else {
            // Both locations are equal here, so either side's server will do, and one that isn't
            // this device has a server ID to read.
            const auto browser = co_await serverBrowser(job.app, *job.from.serverID);
            co_await browser->rename(job.fromPath, job.toPath);
        }
        co_return QString();
    }
    const FilePlace from = co_await filePlace(job.from, job.app);
    const FilePlace to = co_await filePlace(job.to, job.app);
    const CopyResult result = co_await copyFiles(from, job.fromPath, to, job.toPath, job.replace, progress);
    if (job.transfer)
        job.transfer->update(result.bytes, std::max<quint64>(result.bytes, quint64(job.transfer->total())), QString());
    // A move that left something out keeps the originals, which still hold it.
    if (job.isMove && result.skipped.isEmpty())
        co_await deleteItem(job.from, job.fromPath, job.app);
    co_return skippedNote(result.skipped, job.isMove);
}
} // namespace

QCoro::Task<void> runTransfer(TransferJob job)
{
    // With the transfer already gone, nothing is copied and onDone is not called.
    if (!job.transfer)
        co_return;
    std::optional<QString> failure;
    QString note;
    try {
        note = co_await carryOut(job);
    } catch (...) {
        // Must be read inside the handler, where the current exception is still available; its
        // wording picks the end state below.
        failure = describeConnectionError(std::current_exception());
    }
    // The transfer may have been deleted during the copy; then neither onDone nor the queue hears
    // of the end.
    if (!job.transfer)
        co_return;
    if (!failure) {
        job.transfer->finish(Transfer::State::finished, note);
        // Called after finish(), so the callback already finds the transfer finished.
        if (job.onDone)
            job.onDone();
    } else if (failure->toLower().contains(QLatin1String("stopped"))) {
        job.transfer->finish(Transfer::State::stopped);
    } else {
        qCInfo(lcFiles, "a transfer failed: %s", qUtf8Printable(*failure));
        job.transfer->finish(Transfer::State::failed, *failure);
    }
    // Comes after finish(), so whoever reacts to lastEndedChanged finds the end state and message
    // set.
    if (job.queue)
        job.queue->noteEnded(job.transfer);
}

Transfer *startTransfer(TransferQueue &queue, const QString &title, TransferJob job)
{
    auto *transfer = new Transfer(title, job.isMove);
    queue.insert(transfer);
    // Both pointers must be in the job before the lambda below copies it: a run without a transfer
    // returns at once, and one without a queue announces no end.
    job.transfer = transfer;
    job.queue = &queue;
    startTask("transfer", [job](TaskHandle) -> QCoro::Task<void> {
        auto running = runTransfer(job);
        co_await std::move(running);
    });
    return transfer;
}
