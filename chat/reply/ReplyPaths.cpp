/*
 * Recognises file paths in agent text and turns them into absolute server paths in slash form. One
 * group of functions judges text: pathLinkURL and isPathLikeCode take a single code span,
 * pathRanges and pathCandidates search running text. The other group resolves: resolveServerPath
 * gives the one path a link stands for, while serverPathCandidates lists the places a relative
 * link might mean, in order of preference. Windows drive paths travel as "/C:/dir", so later steps
 * can treat a leading slash as absolute on either system.
 */
#include "chat/reply/ReplyPaths.h"

#include "chat/reply/ReplyLink.h"
#include "chat/reply/ReplyTextActions.h"
#include "chat/transcript/Characters.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype maxCodeCharacters = 1023;

QRegularExpression pattern(const QString &source)
{
    // With Unicode properties, \w also covers letters such as "é", so the lookbehinds below do not
    // start a path in the middle of a non-English word.
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression &lineSuffix()
{
    // Matches "#L10", "#L10-L20", ":12" and ":12:5", and only at the very end of the text.
    static const QRegularExpression re = pattern(QStringLiteral(R"((#L\d+(-L?\d+)?|:\d+(:\d+)?)$)"));
    return re;
}
const QRegularExpression &schemeStart()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]*:)"));
    return re;
}
const QRegularExpression &fileAndLine()
{
    // Lets "main.cpp:12" through where schemeStart alone would take "main.cpp:" for a URL scheme.
    static const QRegularExpression re = pattern(QStringLiteral(R"(^[^/:]+:\d+)"));
    return re;
}
const QRegularExpression &inlineCode()
{
    static const QRegularExpression re = pattern(QStringLiteral("`([^`\n]+)`"));
    return re;
}
const QRegularExpression &barePathCandidates()
{
    // The backtick in the lookbehind keeps out a path that opens an inline code span, since
    // pathCandidates already takes that one through inlineCode. The final character class drops
    // closing punctuation: "see /srv/a.pdf." yields "/srv/a.pdf".
    static const QRegularExpression re = pattern(
        QStringLiteral(R"((?<![\w/:.~@`-])(~?/|[A-Za-z]:\\)[^\s`"'<>()\[\]{}|]*[^\s`"'<>()\[\]{}|.,;:!?])"));
    return re;
}
const QRegularExpression &barePathProse()
{
    // The same pattern without the backtick in the lookbehind, so a path directly after a backtick
    // counts here.
    static const QRegularExpression re = pattern(
        QStringLiteral(R"((?<![\w/:.~@-])(~?/|[A-Za-z]:\\)[^\s`"'<>()\[\]{}|]*[^\s`"'<>()\[\]{}|.,;:!?])"));
    return re;
}
const QRegularExpression &fencedCode()
{
    // The back reference makes a fence close with the marker that opened it, so "~~~" inside a
    // backtick block does not end it. A fence that is never closed does not match.
    static const QRegularExpression re = pattern(QStringLiteral(R"((?ms)^\s*(```|~~~).*?^\s*\1[^\n]*$)"));
    return re;
}

bool tooLong(const QString &text)
{
    // The limit is in characters, but size() counts UTF-16 units. The cheap test comes first, so
    // characters are counted only for texts already over 1023 units.
    return text.size() > maxCodeCharacters && characterCount(text) > maxCodeCharacters;
}

// The characters that bar an inline code text from being a link: shell syntax.
bool hasShellCharacter(const QString &text, bool backslashToo)
{
    static const QString shell = QStringLiteral("\"'`<>|;*$={}");
    for (const QChar c : text) {
        if (shell.contains(c) || (backslashToo && c == u'\\'))
            return true;
    }
    return false;
}

std::optional<QString> homeInSlashForm(const std::optional<QString> &home)
{
    if (!home)
        return std::nullopt;
    return isDrivePath(*home) ? slashedPath(*home, true) : *home;
}

// A drive's root keeps its slash: "/C:" is "/C:/".
QString driveRootFixed(QString path)
{
    // isLetter accepts letters of every script, so the 0x80 bound narrows the drive letter to
    // ASCII.
    if (path.size() == 3 && path.at(0) == u'/' && path.at(2) == u':' && path.at(1).isLetter() && path.at(1).unicode() < 0x80)
        path.append(QLatin1Char('/'));
    return path;
}

} // namespace

// White space other than line breaks.
bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isBlankChar(text.at(start)))
        ++start;
    while (end > start && isBlankChar(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString percentDecodedOrSame(const QString &text)
{
    const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
    // A new replacement character means the escapes were not valid UTF-8. "%FF.txt" is therefore
    // kept as written, while "a%20b" becomes "a b".
    if (decoded.contains(QChar::ReplacementCharacter) && !text.contains(QChar::ReplacementCharacter))
        return text;
    return decoded;
}

const QSet<QString> &knownFileExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *extension :
             {"pdf", "png",     "jpg",   "jpeg", "gif", "heic", "webp", "tif", "tiff", "bmp", "svg", "csv",
              "tsv", "xlsx",    "xls",   "docx", "doc", "pptx", "ppt",  "odt", "ods",  "odp", "rtf", "epub",
              "key", "numbers", "pages", "txt",  "zip", "gz",   "tgz",  "bz2", "xz",   "7z",  "tar", "dmg",
              "mp3", "m4a",     "wav",   "mp4",  "mov", "m4v",  "webm", "ics", "vcf"})
            s.insert(QString::fromLatin1(extension));
        return s;
    }();
    return set;
}

QString removingLineSuffix(const QString &text)
{
    // Every line reference ends in a digit; most texts do not.
    if (text.isEmpty() || !text.back().isDigit())
        return text;
    QString out = text;
    out.remove(lineSuffix());
    return out;
}

bool isDrivePath(QStringView text)
{
    if (text.size() < 2 || text[1] != u':')
        return false;
    const char16_t c = text[0].unicode();
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return false;
    // After the colon there must be a separator or nothing: "C:" and "C:\a" are drive paths, "C:a"
    // is not.
    return text.size() == 2 || text[2] == u'\\' || text[2] == u'/';
}

std::optional<QString> fileExtension(const QString &path)
{
    // The line reference goes first, so "Report.PDF:12" still gives "pdf".
    const QString text = removingLineSuffix(path);
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        return std::nullopt;
    // The last component: after the last slash or backslash (the text does not end with one).
    qsizetype from = text.size();
    while (from > 0 && text.at(from - 1) != u'/' && text.at(from - 1) != u'\\')
        --from;
    const QStringView last = QStringView(text).mid(from);
    if (last.isEmpty())
        return std::nullopt;
    const qsizetype dot = last.lastIndexOf(u'.');
    // A leading dot alone marks a hidden file, so ".profile" has no extension.
    if (dot <= 0)
        return std::nullopt;
    const QStringView extension = last.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 10)
        return std::nullopt;
    bool letter = false;
    for (const QChar c : extension) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!digit && !alpha)
            return std::nullopt;
        letter = letter || alpha;
    }
    // An ending of digits only is more like a version number: "v1.2" has no extension, while
    // "song.mp3" passes through its letters.
    if (!letter)
        return std::nullopt;
    return extension.toString().toLower();
}

std::optional<QString> urlScheme(const QString &link)
{
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString scheme = link.left(colon).toLower();
    if (!scheme.at(0).isLetter())
        return std::nullopt;
    for (const QChar c : scheme) {
        if (!c.isLetterOrNumber() && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    static const QStringList withoutSlashes = {QStringLiteral("mailto"),   QStringLiteral("tel"),  QStringLiteral("sms"),
                                               QStringLiteral("facetime"), QStringLiteral("maps"), QStringLiteral("news"),
                                               QStringLiteral("data")};
    // A colon alone is not enough. "main.cpp:12" and "C:/a" have neither "://" nor a listed
    // scheme, so they remain paths.
    if (QStringView(link).mid(colon).startsWith(u"://") || withoutSlashes.contains(scheme))
        return scheme;
    return std::nullopt;
}

QString slashedPath(const QString &path, bool windows)
{
    if (isDrivePath(path)) {
        QString out = QLatin1Char('/') + path;
        out.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only a bare drive has three characters here: "C:" becomes "/C:" and then "/C:/", the
        // root folder.
        if (out.size() == 3)
            out.append(QLatin1Char('/'));
        return out;
    }
    if (windows) {
        QString out = path;
        out.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return out;
    }
    // Elsewhere a backslash is a legal character in a file name, so it must stay.
    return path;
}

std::optional<QString> resolveServerPath(const QString &input, const QString &cwd, const std::optional<QString> &home)
{
    QString text = removingLineSuffix(input);
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    if (text.isEmpty())
        return std::nullopt;
    // A drive path is absolute by itself and needs neither `cwd` nor `home`.
    if (isDrivePath(text))
        return driveRootFixed(normalizedPath(slashedPath(text, true)));

    const std::optional<QString> slashHome = homeInSlashForm(home);
    // The link itself may not show which system the server runs, so a drive in the working folder
    // or the home folder decides it. The home is already in the form "/C:/Users", hence the test
    // from its second character.
    const bool windows = isDrivePath(cwd)
        || (slashHome && slashHome->startsWith(QLatin1Char('/')) && isDrivePath(QStringView(*slashHome).mid(1)));
    if (windows)
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));

    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/"))) {
        // Without a known home the "~" path is returned unresolved, so callers can receive a path
        // that does not start with a slash.
        if (!slashHome)
            return text;
        return driveRootFixed(normalizedPath(*slashHome + text.mid(1)));
    }
    if (text.startsWith(QLatin1Char('/')))
        return driveRootFixed(normalizedPath(text));

    // A relative path has nothing to stand on without a working folder, so it resolves to nothing.
    if (cwd.isEmpty())
        return std::nullopt;
    QString base = cwd;
    base.replace(QStringLiteral("~\\"), QStringLiteral("~/"));
    if ((base == QStringLiteral("~") || base.startsWith(QStringLiteral("~/"))) && slashHome)
        base = *slashHome + base.mid(1);
    if (isDrivePath(base))
        base = slashedPath(base, true);
    // With `cwd` "/srv/app", "src/a.cpp:12" has lost its ":12" by now and becomes
    // "/srv/app/src/a.cpp". The test avoids a doubled slash when the folder is a root.
    const QString joined = base.endsWith(QLatin1Char('/')) ? base + text : base + QLatin1Char('/') + text;
    return driveRootFixed(normalizedPath(joined));
}

QString percentEncodedPath(const QString &text)
{
    // "%", "#" and "?" are not in the kept set, so they are escaped and the whole text parses as a
    // path. "a.cpp#L10" becomes "a.cpp%23L10", and decoding it later brings the line reference
    // back.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@/")));
}

std::optional<QUrl> pathLinkURL(const QString &code)
{
    // Every link here has an extension, so a text without a dot is none.
    if (!code.contains(QLatin1Char('.')))
        return std::nullopt;
    const QString text = trimmedBlanks(code);
    if (text.isEmpty() || tooLong(text))
        return std::nullopt;
    if (text.contains(QLatin1Char('\n')) || text.startsWith(QLatin1Char('-')) || hasShellCharacter(text, false))
        return std::nullopt;
    const bool drive = isDrivePath(text);
    if (!drive && schemeStart().match(text).hasMatch() && !fileAndLine().match(text).hasMatch())
        return std::nullopt;
    const auto extension = fileExtension(text);
    if (!extension)
        return std::nullopt;
    const bool absolute = text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("~/"))
        || text.startsWith(QStringLiteral("~\\")) || drive;
    // A space is accepted only in an absolute path: "/srv/my file.pdf" is a link, "edit notes.txt"
    // is taken for a command or phrase.
    if (text.contains(QLatin1Char(' ')) && !absolute)
        return std::nullopt;
    // A bare name needs a known extension, because "object.method" looks just like a file.
    // "report.pdf" passes; "main.cpp" does not, but "src/main.cpp" does thanks to its slash.
    if (!text.contains(QLatin1Char(' ')) && !absolute && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'))
        && !knownFileExtensions().contains(*extension))
        return std::nullopt;
    const QUrl url(percentEncodedPath(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isPathLikeCode(const QString &code)
{
    const QString text = trimmedBlanks(code);
    if (text.isEmpty() || tooLong(text))
        return false;
    // Must come before pathLinkURL, which accepts drive paths such as "C:/a.pdf".
    if (isDrivePath(text))
        return false;
    if (text.contains(QLatin1Char('\n')) || hasShellCharacter(text, true) || text.startsWith(QLatin1Char('-')))
        return false;
    if (pathLinkURL(text))
        return true;
    // From here on the text has no usable extension. Absolute and home paths still count, except a
    // lone "/".
    if (text.startsWith(QLatin1Char('/')) || text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        return text != QStringLiteral("/");
    if (text.contains(QLatin1Char(' ')) || schemeStart().match(text).hasMatch())
        return false;
    // A relative text must end in a slash to count as a folder, which keeps out pairs such as
    // "and/or".
    if (text.contains(QLatin1Char('/')))
        return text.endsWith(QLatin1Char('/'));
    return false;
}

QList<TextRange> pathRanges(QStringView text)
{
    QList<TextRange> out;
    if (!text.contains(u'/') && !text.contains(u'\\'))
        return out;
    auto matches = barePathProse().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const auto extension = fileExtension(match.captured(0));
        // The extension is found without the line reference, but the range covers the full match,
        // so "/srv/a.pdf:12" is marked to its end.
        if (extension && knownFileExtensions().contains(*extension))
            out.append(TextRange{match.capturedStart(0), match.capturedLength(0)});
    }
    return out;
}

QList<PathCandidate> pathCandidates(const QString &text)
{
    QList<PathCandidate> out;
    auto codes = inlineCode().globalMatch(text);
    while (codes.hasNext()) {
        const auto match = codes.next();
        const QString inner = trimmedBlanks(match.captured(1));
        const bool separated = (inner.contains(QLatin1Char('/')) || inner.contains(QLatin1Char('\\')))
            && !inner.contains(QLatin1Char(' '));
        // Inner text with spaces passes only if it starts like an absolute path. The position
        // recorded is where the code text begins, before trimming.
        if (separated || inner.startsWith(QLatin1Char('/')) || inner.startsWith(QStringLiteral("~/")) || isDrivePath(inner))
            out.append(PathCandidate{inner, match.capturedStart(1)});
    }
    auto bare = barePathCandidates().globalMatch(text);
    while (bare.hasNext()) {
        const auto match = bare.next();
        out.append(PathCandidate{match.captured(0), match.capturedStart(0)});
    }
    // The two searches each run in text order, so their results must be merged by position;
    // serverPathCandidates depends on that order.
    std::stable_sort(out.begin(), out.end(),
                     [](const PathCandidate &a, const PathCandidate &b) { return a.position < b.position; });
    return out;
}

QStringList serverPathCandidates(const QString &link, const QString &text, const QString &cwd, const std::optional<QString> &home)
{
    const QString decoded = percentDecodedOrSame(link);
    QUrl url(link, QUrl::StrictMode);
    // A link written with raw spaces fails strict parsing, so it is encoded again from its decoded
    // form and given a second try.
    if (!url.isValid())
        url = QUrl(percentEncodedPath(decoded), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const ReplyLink classified = ReplyLink::classify(url, cwd, home);
    const auto *file = classified.asServerFile();
    // Web links end here, and so does a relative link without a working folder, even if the text
    // names folders.
    if (!file)
        return {};

    const QString bare = removingLineSuffix(decoded);
    // An absolute link can mean only one file, so no folders are tried.
    if (bare.startsWith(QLatin1Char('/')) || bare.startsWith(QStringLiteral("~/")) || bare == QStringLiteral("~")
        || isDrivePath(bare))
        return {file->path};

    const bool windows = isDrivePath(cwd) || (home && isDrivePath(*home));
    const QString slashLink = slashedPath(bare, windows);
    const QString folder = slashedPath(cwd, windows);
    const std::optional<QString> slashHome = home ? std::optional<QString>(slashedPath(*home, windows)) : std::nullopt;

    QString rest = text;
    // Fenced blocks are dropped so that paths in code or listings are not taken for folders. All
    // positions below refer to `rest`, not to `text`.
    rest.remove(fencedCode());
    QList<PathCandidate> candidates = pathCandidates(rest);
    for (PathCandidate &candidate : candidates)
        candidate.path = slashedPath(candidate.path, windows);
    qsizetype occurrence = rest.indexOf(decoded);
    // If the link's text does not occur, every candidate counts as standing before it.
    if (occurrence < 0)
        occurrence = rest.size();

    QStringList folders;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (it->position >= occurrence)
            continue;
        if (it->path.endsWith(QLatin1Char('/')) || (it->path.contains(QLatin1Char('/')) && !fileExtension(it->path)))
            folders.append(it->path);
    }
    folders.append(folder);
    for (const PathCandidate &candidate : std::as_const(candidates)) {
        const QString &path = candidate.path;
        // Last come the parents of absolute files named anywhere in the text, also after the link,
        // in text order.
        if ((path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("~/"))) && !path.endsWith(QLatin1Char('/'))
            && fileExtension(path)) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString parent = path.left(slash);
            folders.append(parent.isEmpty() ? QStringLiteral("/") : parent);
        }
    }

    QStringList out;
    for (QString base : std::as_const(folders)) {
        if (base.isEmpty())
            continue;
        // Folders from the text can themselves be "~" or relative paths; the latter are taken from
        // the working folder. A "~" stays as it is when the home is unknown.
        if ((base == QStringLiteral("~") || base.startsWith(QStringLiteral("~/"))) && slashHome)
            base = *slashHome + base.mid(1);
        else if (!base.startsWith(QLatin1Char('/')) && !base.startsWith(QLatin1Char('~')))
            base = folder.endsWith(QLatin1Char('/')) ? folder + base : folder + QLatin1Char('/') + base;
        const QString joined = base.endsWith(QLatin1Char('/')) ? base + slashLink : base + QLatin1Char('/') + slashLink;
        const QString candidate = normalizedPath(joined);
        // Different folders can lead to the same path; keeping the first one preserves its higher
        // rank.
        if (!out.contains(candidate))
            out.append(candidate);
    }
    return out;
}
