#pragma once

#include "servers/Server.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The info string of a fenced code block read into its language and attributes (`norun` with an
// optional caption, `server`, `label`), the caption a code block shows, the saved server a fence
// names, and the small helpers of QR code blocks.
struct CodeFence {
    std::optional<QString> language;
    bool norun = false;
    std::optional<QString> caption;
    std::optional<QString> server;
    std::optional<QString> label;

    static CodeFence parse(const std::optional<QString> &info);
    // The caption of a code block's header, if any: the norun caption, or "On <server>" for a
    // server that is not one of the saved ones.
    std::optional<QString> shownCaption(const QList<Server> &servers) const;
    // The first saved server whose normalized name equals the fence's server.
    std::optional<Server> matchingServer(const QList<Server> &servers) const;
    // Lower-cased, with every character that is neither a letter nor a number removed.
    static QString normalizedName(const QString &name);

    bool operator==(const CodeFence &) const = default;
};

// The most characters a QR code block holds.
constexpr int qrMaxCharacters = 1000;

// The link a QR code's text holds: one word with a URL scheme. Script links and this app's own
// schemes are never offered.
std::optional<QUrl> qrLinkURL(const QString &text);
// "Too long for a QR code: 1,234 characters, 1,000 at most."
QString qrTooLongMessage(const QString &text);
// The file name of a saved QR image: the label made safe for a file name, or "QR Code", + ".png".
QString qrImageFileName(const std::optional<QString> &label);
