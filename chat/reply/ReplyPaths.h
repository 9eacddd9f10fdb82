#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The rules that decide which texts of a reply name files on the chat's server: inline code
// spans, bare paths in prose and link targets. Server paths are in slash form: POSIX paths as they
// are, Windows paths as "/C:/dir/file". Pure functions of strings.

// White space other than line breaks, and text with it trimmed from both ends.
bool isBlankChar(QChar c);
QString trimmedBlanks(const QString &text);
// The text percent-decoded, or the text itself when decoding would make invalid UTF-8.
QString percentDecodedOrSame(const QString &text);

// The 45 lower-case extensions that make a bare file name a link and prose paths links.
const QSet<QString> &knownFileExtensions();

// A line reference at the end of a path (":12", ":12:5", "#L12", "#L12-L20") removed.
QString removingLineSuffix(const QString &text);
// Whether the text begins with a drive letter: "C:", "C:\dir", "C:/dir".
bool isDrivePath(QStringView text);
// The lower-cased extension of the path's last component ("src/App.TS:12" → "ts"), or none.
std::optional<QString> fileExtension(const QString &path);
// The lower-cased URL scheme of a link text, when it is one ("https", "mailto"; not "index.ts").
std::optional<QString> urlScheme(const QString &link);
// A drive path as "/C:/…"; with `windows`, every backslash as a slash; otherwise unchanged.
QString slashedPath(const QString &path, bool windows);
// An absolute, normalized server path for a path text, or none.
std::optional<QString> resolveServerPath(const QString &text, const QString &cwd, const std::optional<QString> &home);
// The link an inline code span gets when its text names a file path, or none.
std::optional<QUrl> pathLinkURL(const QString &code);
// Whether an inline code span names a server file or folder that the Files window can show.
bool isPathLikeCode(const QString &code);

// A range of UTF-16 code units.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange &) const = default;
};
// The ranges of bare file paths with a known extension in a stretch of prose, in text order.
QList<TextRange> pathRanges(QStringView text);

// A path a reply names, at its position in the reply's text.
struct PathCandidate {
    QString path;
    qsizetype position = 0;
    bool operator==(const PathCandidate &) const = default;
};
QList<PathCandidate> pathCandidates(const QString &text);
// The absolute server paths a link may mean, most likely first, without repeats.
QStringList serverPathCandidates(const QString &link, const QString &text, const QString &cwd,
                                 const std::optional<QString> &home);

// A text percent-encoded with the characters RFC 3986 allows in a URL path kept as they are.
QString percentEncodedPath(const QString &text);
