#pragma once

// Where the clicks on links in agent text go: web and mail addresses to the system, every other
// scheme through the link prompt first, and the app's own targets (server files, Files views,
// server addresses) to whoever hosts the reply. One object for the whole app.

#include <QObject>
#include <functional>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class LinkPrompt;
Q_MOC_INCLUDE("chat/reply/LinkPrompt.h")

class ReplyLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(LinkPrompt *prompt READ prompt CONSTANT)

public:
    explicit ReplyLinks(QObject *parent = nullptr);

    LinkPrompt *prompt() const { return m_prompt; }

    // Opens a link clicked in agent text. `cwd` is the chat's working folder; `inChat` whether the
    // text is shown inside a chat. Returns what was done ("system", "ask", "serverFile",
    // "showInFiles", "browserBeside" or "nothing").
    Q_INVOKABLE QString open(const QString &link, const QString &cwd = QString(), bool inChat = false);

    // Replaces how addresses are handed to the system (tests).
    void setSystemOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

Q_SIGNALS:
    // A file on the chat's server, a path to show in Files, or a server address for the browser
    // beside the chat: the chat that shows the reply takes them.
    void serverFileRequested(const QString &path);
    void showInFilesRequested(const QString &path);
    void browserRequested(const QUrl &url);

private:
    LinkPrompt *m_prompt;
    std::function<bool(const QUrl &)> m_opener;
};
