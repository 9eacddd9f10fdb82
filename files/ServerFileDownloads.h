#pragma once

// The downloads of server files that chats name: one state per file (checking, available,
// confirming, running, saved, failed), which reply block offered each file, and the operations
// the file cards and link clicks start. Files come over the server's SSH connection (SFTP) into
// the save folder, written under a free name with mode 0644 so that nothing downloaded can run.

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
        qint64 size = 0;               // available, confirming
        QPointer<Transfer> transfer;   // running
        QUrl file;                     // saved
        QString message;               // failed

        static State available(qint64 size) { return {Kind::available, size, {}, {}, {}}; }
        static State confirming(qint64 size) { return {Kind::confirming, size, {}, {}, {}}; }
        static State running(Transfer *transfer) { return {Kind::running, 0, transfer, {}, {}}; }
        static State saved(QUrl file) { return {Kind::saved, 0, {}, std::move(file), {}}; }
        static State failed(QString message) { return {Kind::failed, 0, {}, {}, std::move(message)}; }
        static State checking() { return {}; }
        bool operator==(const State &other) const
        {
            return kind == other.kind && size == other.size && transfer == other.transfer && file == other.file &&
                   message == other.message;
        }
    };

    // Above this many bytes a download waits for the person's yes.
    static constexpr qint64 confirmAbove = 100'000'000;
    // The stretch read from the server at a time.
    static constexpr qint64 chunkBytes = 1024 * 1024;

    // `host` outlives this model.
    explicit ServerFileDownloads(ServerFileHost &host, QObject *parent = nullptr);
    ~ServerFileDownloads() override;

    // Where files are saved (the Downloads folder by default), how a free name is found there
    // for a file name (none: no free name), and what opens a saved file when asked to.
    void setSaveFolder(const QString &folder) { m_saveFolder = folder; }
    QString saveFolder() const;
    void setDestination(std::function<std::optional<QString>(const QString &name, const QString &folder)> destination)
    {
        m_destination = std::move(destination);
    }
    void setOpener(std::function<void(const QUuid &serverID, const QString &path, const QUrl &file)> opener)
    {
        m_opener = std::move(opener);
    }

    // ---- Reading ----
    std::optional<State> state(const QUuid &serverID, const QString &path) const;
    // For each offered file, the block that offered it: reply id + "/" + block key.
    const QHash<Key, QString> &blocks() const { return m_blocks; }
    // The files offered in a block, by path.
    QList<Key> offeredKeys(const QString &blockID) const;

    // ---- Operations (main thread) ----
    // Gets the file onto this computer (see the class comment); every outcome shows in its state.
    QCoro::Task<void> fetch(QString path, QStringList alternatives, QUuid serverID, std::optional<QString> blockID,
                            bool openWhenSaved, bool confirmed);
    // The answer to a file waiting for a yes.
    QCoro::Task<void> answer(QUuid serverID, QString path, bool download);
    // The saved file, downloading it first when needed; none when that did not end saved.
    QCoro::Task<std::optional<QUrl>> follow(QString path, QUuid serverID);
    // The first of the paths that exists on the server as a file (with "~" expanded); none when
    // the server cannot be reached, nothing exists, it is a folder or the lookup fails.
    QCoro::Task<std::optional<QString>> locate(QString path, QStringList alternatives, QUuid serverID);
    // Checks which of the paths exists and records the file as offered in the block; nothing
    // while the server cannot be reached.
    QCoro::Task<void> refresh(QString path, QStringList alternatives, QUuid serverID, QString blockID);
    // Stops a running download.
    void stop(const QUuid &serverID, const QString &path);
    void forget(const QUuid &serverID, const QString &path);
    void markChecking(const QString &path, const QUuid &serverID, const QString &blockID);
    void clearChecking(const QString &path, const QUuid &serverID);

Q_SIGNALS:
    // Any state or offer changed.
    void changed();

private:
    struct Found {
        QString path;
        bool folder = false;
        qint64 size = 0;
    };
    // The first existing path; throws the server's file access errors.
    QCoro::Task<std::optional<Found>> find(QStringList paths, QUuid serverID);
    QCoro::Task<void> download(Key key, QString remote, qint64 size, bool openWhenSaved);
    QStringList expanded(const QString &path, const QStringList &alternatives, const QUuid &serverID);
    QString serverName(const QUuid &serverID);
    void setState(const Key &key, std::optional<State> state);
    // The reason the server's files cannot be read now, or none.
    std::optional<QString> unreachable(const QUuid &serverID);

    ServerFileHost &m_host;
    QHash<Key, State> m_states;
    QHash<Key, QString> m_blocks;
    QSet<Key> m_seen;
    QString m_saveFolder;
    std::function<std::optional<QString>(const QString &, const QString &)> m_destination;
    std::function<void(const QUuid &, const QString &, const QUrl &)> m_opener;
};

size_t qHash(const ServerFileDownloads::Key &key, size_t seed = 0);

// This computer's Downloads folder, symbolic links resolved.
QString downloadsFolder();
// The last component of a server path ("/a/b/" → "b"; the whole path when it has none).
QString fileName(const QString &path);
