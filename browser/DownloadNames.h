#pragma once

// The rules behind web downloads: the name a download is shown and saved under, the cookies an
// address download carries, whether a response is a file to save rather than a page to show, and
// the sentences a failed download shows. Pure functions.

#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <optional>

namespace browser {

// What a download's response says of itself.
struct DownloadResponse {
    std::optional<int> status;  // HTTP responses only
    QString contentDisposition; // the header field, empty when absent
    QString mimeType;
};

// Slashes and colons become "-", the ends are trimmed, leading dots go, at most 200 characters.
// Control characters become "-" too, and the marks that turn the direction of text are dropped,
// so the name reads as what it is.
QString safeFileName(const QString &name);
// The name shown when a download starts: the page's name, else the address's last component
// (http and https), else "download".
QString downloadName(const QUrl &url, const std::optional<QString> &named);
// The name the file is saved under: a disposition naming a file (or no page name) keeps the
// engine's suggestion; never empty; a name without extension gets the MIME type's.
QString downloadFileName(const QString &suggested, const DownloadResponse &response, const std::optional<QString> &named);
// The cookies of `cookies` (in their order) that go with a download of `url`.
QList<QNetworkCookie> downloadCookies(const QUrl &url, const QList<QNetworkCookie> &cookies,
                                      const std::optional<QString> &pageHost, const QDateTime &now);
// Whether the response is saved as a file; `canShow`: the page can show its MIME type.
bool isAttachmentResponse(const DownloadResponse &response, bool canShow);
// "The server answered 404: not found."
QString statusFailureText(int status);
// The sentence of a failed download: the network layer's common failures in plain words, else
// the error's own description.
QString downloadFailureText(QNetworkReply::NetworkError error, const QString &description);

} // namespace browser
