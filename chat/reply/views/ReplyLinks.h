#pragma once

// Where the clicks on links in agent text go: web and mail addresses to the system, every other
// scheme through the link prompt first, files on the chat's server by the person's opening
// choice, show-in-files links to a Files view, and addresses of the server itself to the app's
// browser beside the chat. Also the items of the menu a secondary click opens over a link. One
// object per QML engine.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class LinkPrompt;
class QJSEngine;
class QQmlEngine;
class ReplyDownloads;
Q_MOC_INCLUDE("chat/reply/LinkPrompt.h")

class ReplyLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(LinkPrompt *prompt READ prompt CONSTANT)

public:
    explicit ReplyLinks(QQmlEngine *engine, QObject *parent = nullptr);
    static ReplyLinks *create(QQmlEngine *engine, QJSEngine *);

    LinkPrompt *prompt() const { return m_prompt; }

    // Opens a link clicked in agent text. `where` tells where the text shows: {serverID, chatID
    // (both "" outside a chat), cwd (the chat's working folder), text (the reply's Markdown),
    // replyID, blockKey (the block the link sits in), linkHandler (an object whose
    // openLink(link) opens every link instead, for texts outside a transcript)}. Returns what
    // was done ("system", "ask", "serverFile", "showInFiles", "browserBeside" or "nothing"; a
    // link handler's own answer).
    Q_INVOKABLE QString open(const QString &link, const QVariantMap &where = {});
    // Opens a link beside the chat (an Alt-click): a web address in the app's browser, a file on
    // the chat's server as a document. False when it cannot be opened there (outside a chat, a
    // folder, another scheme): the click then opens the link the usual way.
    Q_INVOKABLE bool openBeside(const QString &link, const QVariantMap &where);
    // The items of the menu over a link, in order: {action, title, tip, separator}. Empty when
    // the link gets no items of its own.
    Q_INVOKABLE QVariantList menu(const QString &link, const QVariantMap &where) const;
    // Runs a menu item's action ("showQRCode" is the view's own: it shows the link as a QR code).
    Q_INVOKABLE void runMenu(const QString &action, const QString &link, const QVariantMap &where);

    // Replaces how addresses are handed to the system (tests).
    void setSystemOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

private:
    ReplyDownloads *downloads() const;

    QQmlEngine *m_engine;
    LinkPrompt *m_prompt;
    std::function<bool(const QUrl &)> m_opener;
};
