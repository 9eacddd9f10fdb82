/*
 * Turns a request to copy, move or download items into one transfer per item in the app's queue. A
 * copy or move goes through start(), which asks what is at the targets: with conflicts the plan
 * waits in m_pending until resolve() brings the answer, otherwise it goes straight to run(), which
 * settles each target and queues the job. Downloads skip the prompt and have their targets picked
 * by downloadDestination. The object may be destroyed while a coroutine is suspended, so the
 * coroutines keep a QPointer to it and test that before touching members again.
 */
#include "files/FileCopier.h"

#include "core/Log.h"
#include "core/SafeFileName.h"
#include "core/TaskHandle.h"
#include "core/ssh/FileCopy.h"
#include "files/FileOperations.h"
#include "files/FilesApp.h"
#include "files/LocalFolders.h"
#include "files/ServerFileDownloads.h"
#include "files/TransferQueue.h"

#include <QFileInfo>
#include <QSet>

FileCopier::FileCopier(QPointer<FilesApp> app, QObject *parent) : QObject(parent), m_app(std::move(app)) {}

void FileCopier::setPending(std::optional<Plan> plan)
{
    // Setting an equal plan again emits nothing, so what is bound to asking and conflictTitle is
    // not told of a change that did not happen.
    if (m_pending == plan)
        return;
    m_pending = std::move(plan);
    Q_EMIT pendingChanged();
}

QString FileCopier::conflictTitle() const
{
    if (!m_pending)
        return {};
    if (m_pending->conflicts.size() == 1)
        return tr("“%1” already exists in %2").arg(m_pending->conflicts.first().name, m_pending->folder);
    return tr("%1 items already exist in %2").arg(m_pending->conflicts.size()).arg(m_pending->folder);
}

QString FileCopier::targetPath(const QString &folder, const QString &name)
{
    return joinedPath(folder, name);
}

QString FileCopier::titleFor(const FileItem &item, const FileLocation &to, const QString &target) const
{
    return fileName(item.path) + QStringLiteral(" → ") + describeLocation(to, parentFolder(target), m_app);
}

QCoro::Task<void> FileCopier::start(QList<FileItem> items, FileLocation from, FileLocation to, QString folder, bool move)
{
    if (!m_app || items.isEmpty())
        co_return;
    Plan plan{from, items, to, folder, move, {}};
    const QPointer<FileCopier> self(this);
    // What is at the targets already is asked together.
    QList<FileItem> checked;
    QStringList targets;
    for (const FileItem &item : std::as_const(items)) {
        const QString target = targetPath(folder, item.name);
        // An item whose target is itself is no conflict and is not asked about. run() handles it:
        // a copy gets a free name, a move is dropped.
        if (from == to && target == item.path)
            continue;
        checked.append(item);
        targets.append(target);
    }
    QList<bool> there;
    if (!targets.isEmpty()) {
        try {
            there = co_await itemsExist(to, targets, m_app);
        } catch (const std::exception &error) {
            qCInfo(lcFiles) << "a conflict check failed; the items go on as no conflicts:" << error.what();
        }
    }
    // The check above may have suspended for long; without this test setPending and run would work
    // on a destroyed copier.
    if (!self)
        co_return;
    // The answers follow the order of checked, not of items, which can be longer. value(i) gives
    // false past the end, so the empty list left by a failed check yields no conflicts.
    for (qsizetype i = 0; i < checked.size(); ++i)
        if (there.value(i))
            plan.conflicts.append(checked[i]);
    if (!plan.conflicts.isEmpty()) {
        setPending(plan);
        co_return;
    }
    co_await run(plan, std::nullopt);
}

void FileCopier::resolve(const Plan &shown, ConflictChoice choice)
{
    // A copy first: the prompt may hand in the waiting plan itself, which goes now.
    const Plan plan = shown;
    // Cleared before the run starts, so asking is already false while free names are still being
    // looked up.
    setPending(std::nullopt);
    const QPointer<FileCopier> self(this);
    startTask("copier run", [self, plan, choice](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run(plan, choice);
    });
}

QCoro::Task<QString> FileCopier::freeName(Plan plan, FileItem item)
{
    // Worked out before anything can fail, so a lost connection still leaves the item a name: its
    // own.
    const QString fallback = targetPath(plan.folder, item.name);
    try {
        const FilePlace place = co_await filePlace(plan.to, m_app);
        co_return co_await freeFileName(place, plan.folder, item.name);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "no free name could be had; the item keeps its own:" << error.what();
    }
    co_return fallback;
}

QCoro::Task<void> FileCopier::run(Plan plan, std::optional<ConflictChoice> choice)
{
    if (!m_app || plan.items.isEmpty())
        co_return;
    const QPointer<FileCopier> self(this);
    for (const FileItem &item : plan.items) {
        QString target = targetPath(plan.folder, item.name);
        bool replace = false;
        // Copying /a/x.txt into /a on the same location gives the target /a/x.txt again. A move
        // has nothing to do then, and a copy needs another name.
        if (plan.from == plan.to && target == item.path) {
            if (plan.move)
                continue;
            target = co_await freeName(plan, item);
        } else if (plan.conflicts.contains(item)) {
            // Without an answer a conflicting item is left out rather than replaced.
            if (!choice || *choice == ConflictChoice::skip)
                continue;
            if (*choice == ConflictChoice::keepBoth)
                target = co_await freeName(plan, item);
            else
                replace = true;
        }
        // Tested for each item, because freeName may have suspended and the copier or the app may
        // be gone since.
        if (!self || !m_app)
            co_return;
        TransferJob job;
        job.isMove = plan.move;
        job.from = plan.from;
        job.fromPath = item.path;
        job.to = plan.to;
        job.toPath = target;
        // True only for a conflicting item whose answer was replace; any other job is queued
        // without leave to overwrite.
        job.replace = replace;
        job.app = m_app;
        job.onDone = onCopied;
        startTransfer(m_app->transfers(), titleFor(item, plan.to, target), job);
    }
}

void FileCopier::download(const QList<FileItem> &items, const FileLocation &from, const std::optional<PaneAdmin> &admin)
{
    if (!m_app || from.isThisDevice())
        return;
    const std::optional<QString> folder = defaultSaveFolder();
    if (!folder)
        return;
    // Targets handed out in this call may not be on disk yet. The set lets downloadDestination
    // know that an earlier item already holds a path.
    QSet<QString> given;
    for (const FileItem &item : items) {
        const QString target = downloadDestination(*folder, item.name, [&](const QString &path) { return given.contains(path); });
        given.insert(target);
        TransferJob job;
        if (admin)
            job.admin = AdminDownload{*admin, item};
        job.from = from;
        job.fromPath = item.path;
        job.to = FileLocation::thisDevice();
        job.toPath = target;
        job.app = m_app;
        const QPointer<FileCopier> self(this);
        // A copy of the callback, so it still runs when the copier is gone by the time the
        // transfer ends; only finishDownload is skipped then.
        const std::function<void()> then = onCopied;
        job.onDone = [self, target, then] {
            if (self)
                self->finishDownload(target, then);
            else if (then)
                then();
        };
        Transfer *transfer = startTransfer(m_app->transfers(), titleFor(item, FileLocation::thisDevice(), target), job);
        transfer->setDownloaded(QUrl::fromLocalFile(target));
    }
}

void FileCopier::finishDownload(const QString &file, const std::function<void()> &then)
{
    markAsDownloaded(QUrl::fromLocalFile(file));
    if (then)
        then();
}
