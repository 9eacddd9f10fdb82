#pragma once

// The files that replies name, for the reply views of one QML engine: the downloads model over
// the engine's app model, the cards of each reply block with what each card shows, the actions a
// card offers (download, open, copy, save a copy, show in Files, open beside the chat, stop,
// dismiss), the click on a server path, and the check of the files a settled reply links to.
// A saved copy opens with the default application only when it cannot run or show active
// content; otherwise it shows beside the chat or the person is asked first.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class AppFileHost;
class KeyedTask;
class QJSEngine;
class QQmlEngine;
class ReplyFilePlaces;
class ServerFileDownloads;
class ServerFileHost;

class ReplyDownloads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Changes whenever a file's state, an offer or a card's own state changes.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ReplyDownloads(QQmlEngine *engine, QObject *parent = nullptr);
    ~ReplyDownloads() override;
    static ReplyDownloads *create(QQmlEngine *engine, QJSEngine *);

    int revision() const { return m_revision; }
    ServerFileDownloads &downloads() const { return *m_downloads; }
    // Shows a server folder in a Files view of the main window.
    void showFolder(const QUuid &serverID, const QString &path);

    // The block keys of the reply that have cards.
    Q_INVOKABLE QStringList cardBlocks(const QString &replyID) const;
    // The cards of a block: {serverID, path, name, line, failure, copied, working, problem,
    // controls ("spinner", "confirm", "progress", "dismiss", "actions"), fraction, offerAdmin,
    // symbol, thumbnail, commands [{action, title}]}. `chatServerID` is the server of the chat the
    // cards show in ("" outside a chat).
    Q_INVOKABLE QVariantList cards(const QString &blockID, const QString &chatServerID) const;
    // A card's action (a command's action, or "confirm", "notNow", "stop", "dismiss").
    Q_INVOKABLE void act(const QString &serverID, const QString &path, const QString &action, const QString &chatID,
                         const QString &chatServerID);
    // Saves a copy of the file at `destination`, replacing what is there only once the copy is
    // whole; a failure shows on the card and leaves the destination as it was.
    // "Open as Administrator…" of a card in a chat on the file's server: `sheet` is the card's
    // administrator password sheet (an AdminSheetModel).
    Q_INVOKABLE void openAsAdministrator(const QString &serverID, const QString &path, const QString &chatID,
                                         const QString &chatServerID, QObject *sheet);
    Q_INVOKABLE void saveCopy(const QString &serverID, const QString &path, const QUrl &destination);
    // The click on a server path in a reply ("" chat and block outside a chat and a block).
    Q_INVOKABLE void openServerPath(const QString &serverID, const QString &chatID, const QString &path,
                                    const QStringList &alternatives, const QString &blockID);
    // Checks, 0.6 s after the reply last changed, which files the reply links to exist on the
    // server and offers them as cards; `endOffers` when the reply's view goes. The Markdown is a
    // string or a MarkdownText.
    Q_INVOKABLE void offer(const QString &serverID, const QString &replyID, const QString &cwd, const QVariant &markdown);
    Q_INVOKABLE void endOffers(const QString &replyID);

    // Shows a server path in a Files view: beside the chat when there is one ("" otherwise), else
    // in the main window.
    void showInFiles(const QUuid &serverID, const QString &path, const QString &cwd, const QString &chatID);
    // Downloads a file without a card of its own, and opens it when saved with `open`.
    void fetch(const QUuid &serverID, const QString &path, const QString &chatID, bool open);
    ReplyFilePlaces &places() const { return *m_places; }

    // Opening a saved copy (by the rules in the class comment).
    void openSaved(const QUuid &serverID, const std::optional<QString> &chatID, const QString &path, const QUrl &file);

    // Tests: downloads of their own over another app side, and what hands a file or folder to the
    // system.
    void setHost(ServerFileHost *host, ReplyFilePlaces *places);
    void setSystemOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }
    void setSaveFolder(const QString &folder);

    static constexpr double offerDelay = 0.6;
    static constexpr double copiedSeconds = 2.0;

Q_SIGNALS:
    void changed();

private:
    struct CardKey {
        QUuid serverID;
        QString path;
        bool operator==(const CardKey &) const = default;
    };
    friend size_t qHash(const CardKey &key, size_t seed) { return qHashMulti(seed, key.serverID, key.path); }

    void bump();
    void use(ServerFileDownloads *downloads, ServerFileHost *host);
    bool connected(const QUuid &serverID);
    QString saveFolderText() const;
    void watchTransfers();
    void runLocal(const CardKey &key, const QString &action, bool chatOnServer, const QString &chatID);
    bool systemOpen(const QUrl &url);
    void askToOpen(const QUrl &file);

    QQmlEngine *m_engine;
    std::unique_ptr<AppFileHost> m_appHost;
    ServerFileHost *m_host = nullptr;
    ReplyFilePlaces *m_places = nullptr;
    // The app's downloads, or (tests) a model of this engine's own; none in an engine without an app,
    // where replies offer no file cards.
    ServerFileDownloads *m_downloads = nullptr;
    std::unique_ptr<ServerFileDownloads> m_ownDownloads;
    std::function<bool(const QUrl &)> m_opener;
    QSet<CardKey> m_working;
    QSet<CardKey> m_copied;
    QHash<CardKey, QString> m_problems;
    std::unordered_map<QString, std::unique_ptr<KeyedTask>> m_offers;
    int m_revision = 0;
};
