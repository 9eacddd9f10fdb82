/*
 * Decides what a click on a file does, without opening or fetching anything itself. The work falls
 * into two steps. Before a download, replyFileAction combines the stored choice with the file's
 * server path; once a copy is on this computer, savedFileOpening looks at that copy's name and
 * bytes to decide whether the desktop may open it. Both steps ask isViewableFile whether the app's
 * own viewer can show the file. The extension and type tables hold lower-case entries, so names
 * are lowered before they are looked up.
 */
#include "chat/reply/ReplyFileOpening.h"

#include "chat/transcript/CodeHighlighter.h"
#include "core/Defaults.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

const QString ReplyFileOpenings::key = QStringLiteral("files.openFromReplies");

// These words are what fromRaw reads back, so a changed spelling here must be changed there too,
// or a stored choice falls back to beside.
QString ReplyFileOpenings::rawValue(ReplyFileOpening opening)
{
    switch (opening) {
    case ReplyFileOpening::beside:
        return QStringLiteral("beside");
    case ReplyFileOpening::open:
        return QStringLiteral("open");
    case ReplyFileOpening::showInFiles:
        return QStringLiteral("showInFiles");
    }
    // Reached only if the value is none of the enumerators. With no default label in the switch, a
    // compiler can still warn when a new enumerator is left out.
    return QStringLiteral("beside");
}

ReplyFileOpening ReplyFileOpenings::fromRaw(const std::optional<QString> &raw)
{
    // An empty optional never equals a string, so a missing value falls through both tests to
    // beside. The comparison is case-sensitive: "Open" also reads as beside.
    if (raw == QStringLiteral("open"))
        return ReplyFileOpening::open;
    if (raw == QStringLiteral("showInFiles"))
        return ReplyFileOpening::showInFiles;
    return ReplyFileOpening::beside;
}

ReplyFileOpening ReplyFileOpenings::current()
{
    const QJsonValue value = Defaults::shared().value(key);
    // A stored value of another JSON type, such as a number, is treated like no value at all and
    // gives beside.
    return fromRaw(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt);
}

namespace {
QString lastComponent(const QString &path)
{
    // Trailing slashes go first, so "/srv/docs/" gives "docs" and not an empty name. The size test
    // stops at a lone "/", for which the result is empty.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension: ".bashrc" gives nothing, while
    // "Notes.TXT" gives "txt" and "a.tar.gz" gives "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

const QSet<QString> &textExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("txt"),       QStringLiteral("text"),         QStringLiteral("log"),          QStringLiteral("csv"),
        QStringLiteral("tsv"),       QStringLiteral("ini"),          QStringLiteral("cfg"),          QStringLiteral("conf"),
        QStringLiteral("env"),       QStringLiteral("rst"),          QStringLiteral("adoc"),         QStringLiteral("org"),
        QStringLiteral("tex"),       QStringLiteral("diff"),         QStringLiteral("patch"),        QStringLiteral("lock"),
        QStringLiteral("gitignore"), QStringLiteral("dockerignore"), QStringLiteral("editorconfig"), QStringLiteral("properties"),
        QStringLiteral("srt"),       QStringLiteral("vtt")};
    return set;
}

const QSet<QString> &textNames()
{
    // Matched against the whole lowered name, so "README" is found here but "README.txt" is
    // recognised by its extension instead.
    static const QSet<QString> set{QStringLiteral("readme"),    QStringLiteral("license"), QStringLiteral("licence"),
                                   QStringLiteral("changelog"), QStringLiteral("notice"),  QStringLiteral("authors"),
                                   QStringLiteral("copying"),   QStringLiteral("todo"),    QStringLiteral("procfile")};
    return set;
}

// The documents the viewer shows by kind: Markdown, pictures, SVG and PDF.
const QSet<QString> &documentExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("mdown"), QStringLiteral("png"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"),     QStringLiteral("gif"),   QStringLiteral("webp"),
        QStringLiteral("bmp"),  QStringLiteral("tif"),      QStringLiteral("tiff"),  QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("ico"),      QStringLiteral("svg"),   QStringLiteral("pdf")};
    return set;
}

// Names that run or carry active content when a desktop opens them.
const QSet<QString> &riskyExtensions()
{
    static const QSet<QString> set{
        // scripts
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish"), QStringLiteral("csh"),
        QStringLiteral("ksh"), QStringLiteral("command"), QStringLiteral("tool"), QStringLiteral("py"), QStringLiteral("pyw"),
        QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("js"), QStringLiteral("mjs"),
        QStringLiteral("cjs"), QStringLiteral("lua"), QStringLiteral("tcl"), QStringLiteral("ps1"), QStringLiteral("psm1"),
        QStringLiteral("vbs"), QStringLiteral("wsf"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("jar"),
        QStringLiteral("applescript"), QStringLiteral("scpt"),
        // programs and installers
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("msi"), QStringLiteral("bin"), QStringLiteral("run"),
        QStringLiteral("out"), QStringLiteral("elf"), QStringLiteral("so"), QStringLiteral("appimage"), QStringLiteral("deb"),
        QStringLiteral("rpm"), QStringLiteral("flatpakref"), QStringLiteral("snap"), QStringLiteral("app"), QStringLiteral("pkg"),
        // launchers
        QStringLiteral("desktop"), QStringLiteral("lnk"), QStringLiteral("url"), QStringLiteral("webloc"),
        // web pages and active pictures
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xhtml"), QStringLiteral("xht"), QStringLiteral("shtml"),
        QStringLiteral("mht"), QStringLiteral("mhtml"), QStringLiteral("hta"), QStringLiteral("svg"), QStringLiteral("svgz")};
    return set;
}

const QStringList &riskyTypes()
{
    // Tested with inherits(), so a type that derives from one of these counts as well and need not
    // be listed itself.
    static const QStringList types{QStringLiteral("application/x-executable"),
                                   QStringLiteral("application/x-sharedlib"),
                                   QStringLiteral("application/x-pie-executable"),
                                   QStringLiteral("application/x-shellscript"),
                                   QStringLiteral("application/x-ms-dos-executable"),
                                   QStringLiteral("application/x-desktop"),
                                   QStringLiteral("application/javascript"),
                                   QStringLiteral("application/x-perl"),
                                   QStringLiteral("text/x-python"),
                                   QStringLiteral("text/x-python3"),
                                   QStringLiteral("application/x-ruby"),
                                   QStringLiteral("application/x-php"),
                                   QStringLiteral("text/html"),
                                   QStringLiteral("application/xhtml+xml"),
                                   QStringLiteral("image/svg+xml"),
                                   QStringLiteral("application/x-java-archive"),
                                   QStringLiteral("application/x-msi"),
                                   QStringLiteral("application/vnd.appimage")};
    return types;
}
} // namespace

bool isViewableFile(const QString &path)
{
    const QString name = lastComponent(path);
    const QString extension = extensionOf(name);
    if (documentExtensions().contains(extension))
        return true;
    // The highlighter gets the whole name, not just the extension, and any language it reports
    // makes the file viewable as source code.
    if (CodeHighlighter::language(name))
        return true;
    return textExtensions().contains(extension) || textNames().contains(name.toLower());
}

ReplyFileAction replyFileAction(const QString &path, ReplyFileOpening preference, bool inChat)
{
    // This comes before the preference: a file the viewer cannot show is only downloaded, even
    // when the choice is to open files.
    if (!isViewableFile(path))
        return ReplyFileAction::download;
    switch (preference) {
    case ReplyFileOpening::beside:
        // Opening beside and showing in Files both need a chat to sit next to; outside one they
        // become a plain download. The open choice does not depend on the chat.
        return inChat ? ReplyFileAction::openBeside : ReplyFileAction::download;
    case ReplyFileOpening::open:
        return ReplyFileAction::downloadAndOpen;
    case ReplyFileOpening::showInFiles:
        return inChat ? ReplyFileAction::showInFiles : ReplyFileAction::download;
    }
    return ReplyFileAction::download;
}

bool isRiskyToOpen(const QString &localPath)
{
    // The name alone can settle the matter, which spares reading the file. The reverse does not
    // hold: a harmless extension still goes on to the type checks below.
    if (riskyExtensions().contains(extensionOf(lastComponent(localPath))))
        return true;
    static const QMimeDatabase database;
    // By name and by content: a program or page saved under a harmless name is still caught.
    for (const QMimeType &type : {database.mimeTypeForFile(localPath, QMimeDatabase::MatchContent),
                                  database.mimeTypeForFile(localPath, QMimeDatabase::MatchExtension)}) {
        for (const QString &risky : riskyTypes())
            if (type.inherits(risky))
                return true;
        // Catches script types that the list does not name. For example
        // "application/x-applescript" has both the prefix and the ending, so it counts as risky.
        const QString name = type.name();
        if (name.startsWith(QStringLiteral("text/x-script"))
            || (name.startsWith(QStringLiteral("application/x-")) && name.endsWith(QStringLiteral("script"))))
            return true;
    }
    return false;
}

SavedFileOpening savedFileOpening(const QString &localPath, const QString &serverPath, bool beside)
{
    if (!isRiskyToOpen(localPath))
        return SavedFileOpening::system;
    // The risk is judged on the saved copy, but whether the viewer can show the file is judged on
    // its server path. A shell script saved from "notes.txt" is risky by content yet viewable by
    // name, so it shows beside the chat; with `beside` false the person is asked. An SVG takes the
    // same two routes, being in both the document and the risky tables.
    return beside && isViewableFile(serverPath) ? SavedFileOpening::beside : SavedFileOpening::ask;
}
