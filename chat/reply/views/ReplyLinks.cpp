/*
 * Turns a link, plus a loosely typed map describing the text it sits in, into one action. The
 * entry points read the map into a Where, look up the engine's downloads object and, given a
 * server ID that parses, ask it for that server's home folder. open() leaves the choice to
 * ReplyLinkHandler::decide(); openBeside(), menu() and runMenu() instead look for a show-in-files
 * path first, classify the link second, and then split the path into file or folder. runMenu()
 * works the link out again from its arguments, so it shares only the action strings with menu(),
 * and those must stay in step.
 */
#include "chat/reply/views/ReplyLinks.h"

#include "chat/reply/LinkPrompt.h"
#include "chat/reply/ReplyFileFlow.h"
#include "chat/reply/ReplyLink.h"
#include "chat/reply/ReplyLinkHandler.h"
#include "chat/reply/ReplyPaths.h"
#include "chat/reply/ReplyTextActions.h"
#include "chat/reply/views/ReplyDownloads.h"
#include "core/Log.h"
#include "files/ServerFileDownloads.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QUuid>

namespace {
struct Where {
    QString serverID;
    QString chatID;
    QString cwd;
    QString text;
    QString replyID;
    QString blockKey;

    // A missing key reads as an empty string, so the code below tests for emptiness, never for
    // presence.
    explicit Where(const QVariantMap &map)
        : serverID(map.value(QStringLiteral("serverID")).toString()),
          chatID(map.value(QStringLiteral("chatID")).toString()),
          cwd(map.value(QStringLiteral("cwd")).toString()),
          text(map.value(QStringLiteral("text")).toString()),
          replyID(map.value(QStringLiteral("replyID")).toString()),
          blockKey(map.value(QStringLiteral("blockKey")).toString())
    {}
    bool inChat() const { return !serverID.isEmpty() && !chatID.isEmpty(); }
    // Reply "r1" and block "b2" give "r1/b2". With either part empty the result is empty, so half
    // an ID such as "/b2" never gets out.
    QString blockID() const { return replyID.isEmpty() || blockKey.isEmpty() ? QString() : replyID + u'/' + blockKey; }
};

QVariantMap item(const QString &action, const QString &title, const QString &tip = {})
{
    return {{QStringLiteral("action"), action}, {QStringLiteral("title"), title}, {QStringLiteral("tip"), tip}};
}
} // namespace

ReplyLinks::ReplyLinks(QQmlEngine *engine, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_prompt(new LinkPrompt(this)),
      m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    // ask() in open() only puts the question; the address reaches the system here, once the prompt
    // emits its signal. That is long after open() may have returned "ask", so a failure can only
    // be logged.
    connect(m_prompt, &LinkPrompt::openRequested, this, [this](const QUrl &url) {
        if (!m_opener(url))
            qCInfo(lcUi, "the system could not open a link the person agreed to");
    });
}

// Called by the QML engine, which owns the singleton it gets back; hence no parent is set.
ReplyLinks *ReplyLinks::create(QQmlEngine *engine, QJSEngine *)
{
    return new ReplyLinks(engine);
}

ReplyDownloads *ReplyLinks::downloads() const
{
    // Looked up on each call rather than stored. The result can be null, for instance without an
    // engine, so callers test it before use.
    return m_engine ? m_engine->singletonInstance<ReplyDownloads *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyDownloads")) : nullptr;
}

QString ReplyLinks::open(const QString &link, const QVariantMap &whereMap)
{
    // A handler gets the link before any other context is read, so it needs no server or chat. If
    // the invocation fails, `done` stays empty and that is the answer returned.
    if (QObject *handler = whereMap.value(QStringLiteral("linkHandler")).value<QObject *>()) {
        QString done;
        QMetaObject::invokeMethod(handler, "openLink", Q_RETURN_ARG(QString, done), Q_ARG(QString, link));
        return done;
    }
    using Kind = ReplyLinkAction::Kind;
    const Where where(whereMap);
    ReplyDownloads *files = downloads();
    const QUuid server(where.serverID);
    // An ID that is not a UUID parses to a null one. The home folder is then unknown, but the
    // decision below still runs, since web links need no server.
    const std::optional<QString> home = files && !server.isNull() ? files->places().home(server) : std::nullopt;
    const ReplyLinkAction action = ReplyLinkHandler::decide(QUrl(link), where.cwd, home, where.inChat());
    switch (action.kind) {
    case Kind::system:
        // The answer names the route taken, not its success: a failed open is logged and still
        // returns "system".
        if (!m_opener(action.url))
            qCInfo(lcUi, "the system could not open a link from agent text");
        return QStringLiteral("system");
    case Kind::ask:
        m_prompt->ask(action.url);
        return QStringLiteral("ask");
    case Kind::serverFile:
        // This kind and the two after it act through the downloads object on a given server;
        // lacking either, they do nothing and say so.
        if (!files || server.isNull())
            return QStringLiteral("nothing");
        // Candidate paths are worked out from the reply's text only when the link's block is
        // known. The block ID also needs a reply ID, so it can be empty while candidates are
        // passed.
        files->openServerPath(where.serverID, where.chatID, action.path,
                              where.blockKey.isEmpty() ? QStringList() : serverPathCandidates(link, where.text, where.cwd, home),
                              where.blockID());
        return QStringLiteral("serverFile");
    case Kind::showInFiles:
        if (!files || server.isNull())
            return QStringLiteral("nothing");
        files->showInFiles(server, action.path, where.cwd, where.chatID);
        return QStringLiteral("showInFiles");
    case Kind::browserBeside:
        if (!files || server.isNull())
            return QStringLiteral("nothing");
        files->places().openWebBeside(server, where.chatID, action.url);
        return QStringLiteral("browserBeside");
    case Kind::nothing:
        break;
    }
    return QStringLiteral("nothing");
}

bool ReplyLinks::openBeside(const QString &link, const QVariantMap &whereMap)
{
    // A text with its own link handler opens its links only through it.
    if (whereMap.value(QStringLiteral("linkHandler")).value<QObject *>())
        return false;
    const Where where(whereMap);
    const QUrl url(link);
    ReplyDownloads *files = downloads();
    const QUuid server(where.serverID);
    // Checked before anything is opened, so a false result means nothing has happened and the
    // caller can still open the link another way.
    if (link.isEmpty() || !url.isValid() || !files || server.isNull() || !where.inChat())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        files->places().openWebBeside(server, where.chatID, url);
        return true;
    }
    const std::optional<QString> home = files->places().home(server);
    // Show-in-files links are recognised first; only a link that is not one is classified, and it
    // counts only if it turns out to be a server file.
    std::optional<QString> path = showInFilesPath(url);
    if (!path) {
        const ReplyLink classified = ReplyLink::classify(url, where.cwd, home);
        if (const auto *file = classified.asServerFile())
            path = file->path;
    }
    if (!path)
        return false;
    const PathLocation location = pathLocation(*path, where.cwd, home);
    if (!location.file)
        return false;
    files->places().openDocumentBeside(server, where.chatID, *location.file);
    return true;
}

QVariantList ReplyLinks::menu(const QString &link, const QVariantMap &whereMap) const
{
    const Where where(whereMap);
    const QUrl url(link);
    if (link.isEmpty() || !url.isValid())
        return {};
    ReplyDownloads *files = downloads();
    const QUuid server(where.serverID);
    // Outside a known server only web links can get items: classification is skipped, and a
    // show-in-files path ends in an empty menu.
    const bool hasContext = files && !server.isNull();
    const std::optional<QString> home = hasContext ? files->places().home(server) : std::nullopt;
    std::optional<QString> path = showInFilesPath(url);
    if (!path && hasContext) {
        const ReplyLink classified = ReplyLink::classify(url, where.cwd, home);
        if (const auto *file = classified.asServerFile())
            path = file->path;
    }
    QVariantList items;
    if (path) {
        if (!hasContext)
            return {};
        const PathLocation location = pathLocation(*path, where.cwd, home);
        // A folder skips these items and keeps just the two below, which work for files and
        // folders alike.
        if (location.file) {
            items << item(QStringLiteral("open"), tr("Open"));
            if (where.inChat())
                items << item(QStringLiteral("openBeside"), tr("Open in Vantle"));
            items << item(QStringLiteral("download"), tr("Download"));
        }
        items << item(QStringLiteral("showInFiles"), tr("Show in Files"));
        items << item(QStringLiteral("copyPath"), tr("Copy Path"));
        return items;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return {};
    items << item(QStringLiteral("openLink"), tr("Open Link"));
    if (hasContext && where.inChat()) {
        // One of the two is offered, not both, and either ends in openWebBeside(). A web link in a
        // chat thus has four items; with no server it has two, open and copy.
        if (ReplyLinkHandler::localPort(url))
            items << item(QStringLiteral("openInBrowser"), tr("Open in Browser"));
        else
            items << item(QStringLiteral("openBeside"), tr("Open in Vantle"), tr("Or Alt-click the link"));
    }
    items << item(QStringLiteral("copyLink"), tr("Copy Link"));
    // The desktop has no share sheet: the link is shared by copying it, or as a QR code to scan.
    if (hasContext)
        items << item(QStringLiteral("showQRCode"), tr("Show QR Code…"));
    return items;
}

void ReplyLinks::runMenu(const QString &action, const QString &link, const QVariantMap &whereMap)
{
    const Where where(whereMap);
    const QUrl url(link);
    ReplyDownloads *files = downloads();
    const QUuid server(where.serverID);
    if (action == QStringLiteral("openLink")) {
        // The whole map is passed on, so a link handler in it still takes the link.
        open(link, whereMap);
        return;
    }
    if (action == QStringLiteral("copyLink")) {
        // Fully encoded, a space in the address is copied as %20 and the pasted link stays in one
        // piece.
        QGuiApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded));
        return;
    }
    // The two actions above work without a server; those below do not.
    if (!files || server.isNull())
        return;
    if (action == QStringLiteral("openBeside")) {
        openBeside(link, whereMap);
        return;
    }
    const std::optional<QString> home = files->places().home(server);
    // Tested before any path is sought, because this action concerns a web address; it ends here
    // even outside a chat.
    if (action == QStringLiteral("openInBrowser")) {
        if (where.inChat())
            files->places().openWebBeside(server, where.chatID, url);
        return;
    }
    std::optional<QString> path = showInFilesPath(url);
    if (!path) {
        const ReplyLink classified = ReplyLink::classify(url, where.cwd, home);
        if (const auto *file = classified.asServerFile())
            path = file->path;
    }
    if (!path)
        return;
    const PathLocation location = pathLocation(*path, where.cwd, home);
    // The Files view is handed the path as found, along with the working folder, whereas the other
    // actions use the resolved location. An action not named here, such as "showQRCode", falls
    // through and does nothing.
    if (action == QStringLiteral("showInFiles")) {
        files->showInFiles(server, *path, where.cwd, where.chatID);
    } else if (action == QStringLiteral("copyPath")) {
        QGuiApplication::clipboard()->setText(location.file.value_or(location.folder));
    } else if (location.file && (action == QStringLiteral("open") || action == QStringLiteral("download"))) {
        // Both actions fetch the file: "open" passes the chat and true, "download" an empty chat
        // and false. For a folder neither does anything.
        files->fetch(server, *location.file, action == QStringLiteral("open") ? where.chatID : QString(),
                     action == QStringLiteral("open"));
    }
}
