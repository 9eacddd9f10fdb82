#pragma once

// A stand-in for the app's side of server file downloads: one reachable server whose files the
// test sets (in an in-memory session's tables), the app's transfer queue, a copy that writes the
// file's bytes whole (or stops when its transfer was stopped), and the folders shown in Files.

#include "core/Errors.h"
#include "files/ServerFileAccess.h"
#include "files/ServerFileHost.h"
#include "files/TransferQueue.h"
#include "testing/FakeSsh.h"

#include <QFile>
#include <QStringList>

class FakeFileAccess final : public ServerFileAccess {
public:
    FakeFileAccess(std::shared_ptr<FakeSshSession> ssh, QString homeFolder) : m_ssh(std::move(ssh)), m_home(std::move(homeFolder))
    {}

    QCoro::Task<bool> exists(QString path) override
    {
        ++asked;
        if (m_ssh->refused.contains(path))
            throw CoreError::failed(QStringLiteral("only an administrator can open ") + path);
        co_return m_ssh->folders.contains(path) || m_ssh->files.contains(path);
    }
    QCoro::Task<QString> home() override { co_return QString(m_home); } // a copy: QCoro moves from a non-const lvalue it is given
    QCoro::Task<FileEntry> entry(QString path) override
    {
        FileEntry entry;
        entry.path = path;
        entry.isFolder = m_ssh->folders.contains(path);
        entry.kind = entry.isFolder ? FileEntry::Kind::folder : FileEntry::Kind::file;
        entry.size = quint64(m_ssh->reportedSizes.value(path, m_ssh->files.value(path).size()));
        co_return entry;
    }
    int asked = 0;

private:
    std::shared_ptr<FakeSshSession> m_ssh;
    QString m_home;
};

class FakeServerFileHost : public ServerFileHost {
public:
    Reach reachValue = Reach::connected;
    std::optional<QString> name = QStringLiteral("build box");
    QString homeFolder = QStringLiteral("/home/ada");
    std::shared_ptr<FakeSshSession> ssh = std::make_shared<FakeSshSession>(QStringLiteral("box"), 22, QStringLiteral("ada"));
    QStringList shownFolders;
    TransferQueue queue;
    // Copies wait until released (a download in progress) while set.
    bool holdCopies = false;
    QList<Promise<void>> heldCopies;
    int copies = 0;

    Reach reach(const QUuid &) override { return reachValue; }
    std::optional<QString> serverName(const QUuid &) override { return name; }
    QCoro::Task<std::shared_ptr<ServerFileAccess>> serverFiles(QUuid) override
    {
        if (reachValue != Reach::connected)
            throw CoreError::notConnected();
        co_return std::make_shared<FakeFileAccess>(ssh, homeFolder);
    }
    TransferQueue &transfers() override { return queue; }
    QCoro::Task<void> copy(TransferJob job) override
    {
        ++copies;
        if (holdCopies) {
            Promise<void> held;
            heldCopies.append(held);
            co_await std::move(held);
        }
        QPointer<Transfer> transfer = job.transfer;
        if (!transfer)
            co_return;
        if (transfer->progress()->isStopped()) {
            transfer->finish(Transfer::State::stopped);
            co_return;
        }
        QFile out(job.toPath);
        if (!ssh->files.contains(job.fromPath) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            transfer->finish(Transfer::State::failed, QStringLiteral("There's nothing at %1 on the server.").arg(job.fromPath));
            co_return;
        }
        out.write(ssh->files.value(job.fromPath));
        out.close();
        transfer->finish(Transfer::State::finished);
        if (job.onDone)
            job.onDone();
    }
    void showFolder(const QUuid &, const QString &path) override { shownFolders << path; }
};
