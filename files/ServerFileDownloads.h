#pragma once

// The downloads of server files that chats name: one state per file (checking, available,
// confirming, running, saved, failed), which reply block named each file, and the operations the
// file cards and link clicks start. A download is a transfer in the app's queue, saved under a
// free name in the save folder; a saved file keeps no executable bit.

#include "files/FileItem.h"
#include "files/ServerFileAccess.h"
#include "files/ServerFileHost.h"
#include "files/Transfer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ServerFileDownloads : public QObject {
    Q_OBJECT

public:
    struct Key {
        QUuid serverID;
        QString path;
        bool operator==(const Key &) const = default;
    };

    struct State {
        enum class Kind { available, confirming, running, saved, failed, checking };
        Kind kind = Kind::checking;
        qint64 size = 0;             // available, confirming
        QPointer<Transfer> transfer; // running
        QUrl file;                   // saved
        QString message;             // failed

        static State available(qint64 size) { return {Kind::available, size, {}, {}, {}}; }
        static State confirming(qint64 size) { return {Kind::confirming, size, {}, {}, {}}; }
        static State running(Transfer *transfer) { return {Kind::running, 0, transfer, {}, {}}; }
        static State saved(QUrl file) { return {Kind::saved, 0, {}, std::move(file), {}}; }
        static State failed(QString message) { return {Kind::failed, 0, {}, {}, std::move(message)}; }
        static State checking() { return {}; }
        bool runningTransfer() const { return kind == Kind::running && transfer && transfer->running(); }
        bool operator==(const State &other) const
        {
            return kind == other.kind && size == other.size && transfer == other.transfer && file == other.file
                && message == other.message;
        }
    };

    // Above this many bytes a download waits for the person's yes.
    static constexpr qint64 confirmAbove = 100'000'000;

    // `host` outlives this model.
    explicit ServerFileDownloads(ServerFileHost &host, QObject *parent = nullptr);
    ~ServerFileDownloads() override;

    // Where files are saved: defaultSaveFolder() unless set (tests); none: nothing is downloaded.
    std::function<std::optional<QString>()> saveFolder;
    // Opens a saved file when a download asked for it.
    std::function<void(const QUuid &serverID, const QString &path, const QUrl &file)> opener;

    // ---- Reading ----
    std::optional<State> state(const QUuid &serverID, const QString &path) const;
    // For each named file, the block that named it: reply id + "/" + block key.
    const QHash<Key, QString> &blocks() const { return m_blocks; }
    // The keys of a block's files that have a state, by path.
    QList<Key> offer(const QString &blockID) const;
    QList<Key> offeredKeys(const QString &blockID) const { return offer(blockID); }

    // ---- Operations (main thread) ----
    // The download road: every outcome shows in the file's state.
    QCoro::Task<void> download(QString path, QStringList candidates, QUuid serverID, std::optional<QString> blockID,
                               bool openWhenSaved, bool confirmed);
    QCoro::Task<void> fetch(QString path, QStringList candidates, QUuid serverID, std::optional<QString> blockID,
                            bool openWhenSaved, bool confirmed)
    {
        return download(std::move(path), std::move(candidates), serverID, std::move(blockID), openWhenSaved, confirmed);
    }
    // The answer to a file waiting for a yes.
    QCoro::Task<void> confirm(QUuid serverID, QString path, bool yes);
    QCoro::Task<void> answer(QUuid serverID, QString path, bool yes) { return confirm(serverID, std::move(path), yes); }
    // The saved copy, downloading it first when needed; none when that did not end saved.
    QCoro::Task<std::optional<QUrl>> follow(QString path, QUuid serverID);
    // Waits while the file's transfer runs (and its completion is on its way); the saved copy, or
    // none when the download did not end saved.
    QCoro::Task<std::optional<QUrl>> settled(QUuid serverID, QString path);
    // Tests: a fixed save folder.
    void setSaveFolder(const QString &folder)
    {
        saveFolder = [folder]() -> std::optional<QString> { return folder; };
    }
    // The first candidate that exists on the server as a file; none otherwise (or on failure).
    QCoro::Task<std::optional<QString>> locate(QString path, QStringList candidates, QUuid serverID);
    // The quiet check: offers the file in the block when it exists (once per key).
    QCoro::Task<void> refresh(QString path, QStringList candidates, QUuid serverID, QString blockID);
    // Stops a running download.
    void stop(const QUuid &serverID, const QString &path);
    void forget(const QUuid &serverID, const QString &path);
    void beginChecking(const QUuid &serverID, const QString &path, const QString &blockID);
    void endChecking(const QUuid &serverID, const QString &path);
    void markChecking(const QString &path, const QUuid &serverID, const QString &blockID)
    {
        beginChecking(serverID, path, blockID);
    }
    void clearChecking(const QString &path, const QUuid &serverID) { endChecking(serverID, path); }
    // A download's completion.
    void finish(const Key &key, const QUrl &file, bool open);

    static constexpr double followPoll = 0.15;
    static constexpr double savePoll = 0.05;

Q_SIGNALS:
    // Any state or block changed.
    void changed();

private:
    QCoro::Task<std::optional<FoundServerFile>> find(QStringList paths, QUuid serverID);
    QString serverName(const QUuid &serverID);
    void startDownload(const Key &at, const QString &destination, bool openWhenSaved);
    void setState(const Key &key, std::optional<State> state);
    void setBlock(const Key &key, const std::optional<QString> &blockID);
    bool usable(const QUuid &serverID);
    bool is(const Key &key, State::Kind kind) const;
    bool busy(const Key &key) const;

    ServerFileHost &m_host;
    QHash<Key, State> m_states;
    QHash<Key, QString> m_blocks;
    QSet<Key> m_offered;
    QSet<Key> m_seen;
};

size_t qHash(const ServerFileDownloads::Key &key, size_t seed = 0);

// Where a download of `name` is saved in `folder`: the name made safe (safeFileName: no line
// breaks, control or direction marks, no leading "-", never "." or ".."), then numbered
// "name (1).ext", "name (2).ext" until free.
// `taken` tells of names already given out (besides what is on disk).
QString downloadDestination(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken = {});
// What every saved download gets: no executable or set-id bit.
void markAsDownloaded(const QUrl &file);
