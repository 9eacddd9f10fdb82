#pragma once

// One browser entry of a server (a web address, or a document on the server) and the main
// window's browser selection.

#include "core/Date.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

struct BrowserItem {
    // A web address, or the path of a document on the server.
    struct Kind {
        std::optional<QUrl> url; // web
        QString path;            // document
        static Kind web(QUrl url) { return {std::move(url), {}}; }
        static Kind document(QString path) { return {std::nullopt, std::move(path)}; }
        bool isWeb() const { return url.has_value(); }
        bool operator==(const Kind &) const = default;
    };

    QUuid id;
    QUuid serverID;
    Kind kind;
    Date createdAt;
    // The chat that opened the entry and in whose side pane it sits; none under the server.
    std::optional<QString> fromChat;
    std::optional<QString> pageTitle;
    // The entry's id among the chat's openings on the server's daemon.
    std::optional<QString> openingID;

    // A given address replaces a web entry's address (a document keeps its path); a given title
    // replaces the page title.
    void setAddress(const std::optional<QUrl> &url, const std::optional<QString> &title);
    // "New Tab" for about:blank; the page title; else host and port, or the document's name.
    QString title() const;

    // Required members missing or of the wrong type, or a kind with neither or both cases, throw
    // DecodeError.
    static BrowserItem fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BrowserItem &) const = default;
};

// One browser entry of a server: the main window's browser selection.
struct BrowserSelection {
    QUuid serverID;
    QUuid itemID;
    bool operator==(const BrowserSelection &) const = default;
};
