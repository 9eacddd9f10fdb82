#pragma once

// A document entry's file on its server: fetching its bytes into a local copy, asking for its
// size and modification time (to tell when to fetch again), telling from its name how it is
// shown, and resolving a path written inside it against its own folder.
//
// Local copies lie in the app's private temporary folder (0700), under "documents/<server>/
// <hash of the path>/<name>", each folder 0700 and each file 0600; removeCopy() deletes a
// document's copy when its page closes. The hash is seeded afresh at each start.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class FileBrowser;

namespace BrowserDocuments {

// What the server reports of a file, to compare with the last fetch.
struct Version {
    quint64 size = 0;
    std::optional<quint64> modified;
    bool operator==(const Version &) const = default;
};

// How a document is shown; `language` only for text (none when none is known).
struct Kind {
    enum class Shown { markdown, image, svg, pdf, text };
    Shown shown = Shown::text;
    std::optional<QString> language;
    bool operator==(const Kind &) const = default;
};

// The highlighting language of a file name (lower case), or none.
using LanguageOf = std::function<std::optional<QString>(const QString &)>;

// The file's whole content, copied into its local copy first. Errors pass on as they came.
QCoro::Task<QByteArray> copy(std::shared_ptr<FileBrowser> files, QString path, QUuid serverID);
// The file's size and modification time; a folder fails with "<name> is a folder.".
QCoro::Task<Version> version(std::shared_ptr<FileBrowser> files, QString path);
// By the last component's extension (any case); anything else is text in the language
// `languageOf` gives for the lower-cased name.
Kind kind(const QString &path, const LanguageOf &languageOf = {});
// A path written in a document: absolute ones whole, others against the document's folder;
// normalised ("." and repeated slashes collapse, ".." takes the component before, no trailing
// slash).
QString resolve(const QString &written, const QString &documentPath);

// Where the document's local copy lies.
QString localCopyPath(const QUuid &serverID, const QString &path);
// Deletes the document's local copy and its folder.
void removeCopy(const QUuid &serverID, const QString &path);

} // namespace BrowserDocuments
