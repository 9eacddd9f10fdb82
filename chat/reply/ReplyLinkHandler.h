#pragma once

// What a click on a link in an agent's text does: the decision only, so every view that shows
// agent text (a reply, a QR code, a table cell) follows the same rule.

#include <QString>
#include <QUrl>

#include <optional>

struct ReplyLinkAction {
    enum class Kind {
        // Hand the address to the system (web pages, mail).
        system,
        // Ask "Open this link?" first; the system opens it only after a yes.
        ask,
        // Show the path in a Files view.
        showInFiles,
        // A file on the chat's server: open it by the person's choice.
        serverFile,
        // An address of the server itself, opened in the app's browser beside the chat.
        browserBeside,
        // Nothing opens (an in-page anchor, an empty link, a scheme that never leaves the app).
        nothing,
    };

    Kind kind = Kind::nothing;
    QUrl url;
    QString path;

    bool operator==(const ReplyLinkAction &) const = default;
};

namespace ReplyLinkHandler {
// The port of an http or https address of the server itself (a loopback host, or a name that is
// or ends in ".localhost"); none for any other address. Without a port, the scheme's default.
std::optional<int> localPort(const QUrl &url);

// `cwd` and `home` resolve relative and "~" paths on the server; `inChat` is whether the link is
// shown inside a chat (outside one, server addresses go to the system like any web address).
ReplyLinkAction decide(const QUrl &url, const QString &cwd, const std::optional<QString> &home, bool inChat);
} // namespace ReplyLinkHandler
