/*
 * Fetches a server's file into a private local copy and reads it back, and works out from paths
 * alone how a document is shown and where links inside it lead. A copy's place is computed from
 * server and path each time and recorded nowhere, so copy, localCopyPath and removeCopy agree only
 * because they share one folder rule and one seed. That rule holds within a single run of the app.
 */
#include "browser/BrowserDocuments.h"

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace BrowserDocuments {

namespace {

// A copy that reports to nobody and is never stopped.
struct SilentProgress final : CopyProgress {
    bool report(quint64, quint64, const QString &) override { return true; }
};

// Drawn once per run and then fixed. A seed that changed between calls would send removeCopy to a
// different folder from the one copy had filled.
size_t runSeed()
{
    static const size_t seed = size_t(QRandomGenerator::global()->generate64());
    return seed;
}

QString documentsRoot()
{
    return AppPaths::privateTemp() + QStringLiteral("/documents");
}

// Hashing the whole path keeps files of the same name apart: "/a/readme.md" and "/b/readme.md" get
// separate folders, barring a hash collision, and any path becomes one short folder name.
QString copyFolder(const QUuid &serverID, const QString &path)
{
    return documentsRoot() + QLatin1Char('/') + serverID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('/')
        + QString::number(quint64(qHash(path, runSeed())), 16);
}

QString lastComponent(const QString &path)
{
    const auto parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Makes every missing folder from the documents root down to `folder`, each readable by this user
// only.
void makePrivateFolders(const QString &folder)
{
    const QString root = documentsRoot();
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Starts at the parent of the documents root, which must already exist because mkdir makes one
    // level at a time. With the root T/documents and the folder T/documents/S/1f, the loop handles
    // "documents", "S" and "1f" and leaves T itself alone.
    QString at = QFileInfo(root).path();
    const QString below = folder.mid(at.size());
    for (const auto &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (!QFileInfo(at).isDir() && !QDir().mkdir(at))
            throw UserError(QStringLiteral("Couldn't make the folder %1.").arg(at));
        // Applied to folders that already existed as well, so looser permissions are tightened
        // again.
        QFile::setPermissions(at, owner);
    }
}

} // namespace

QString localCopyPath(const QUuid &serverID, const QString &path)
{
    QString name = lastComponent(path);
    // The name is used as a file name, and "." or ".." would point at a folder instead. A path
    // such as "/" has no last component and gets the same substitute.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("document");
    return copyFolder(serverID, path) + QLatin1Char('/') + name;
}

// Removes only the folder of this path; the server's folder above it stays for its other
// documents. A failure isn't reported.
void removeCopy(const QUuid &serverID, const QString &path)
{
    QDir(copyFolder(serverID, path)).removeRecursively();
}

// The folders have to exist before the copy starts. The whole file is then read into memory, so a
// large document costs its full size there as well as on disk.
QCoro::Task<QByteArray> copy(std::shared_ptr<FileBrowser> files, QString path, QUuid serverID)
{
    const QString local = localCopyPath(serverID, path);
    makePrivateFolders(QFileInfo(local).path());
    co_await copyFiles(FilePlace::server(files), path, FilePlace::thisDevice(), local, true, std::make_shared<SilentProgress>());
    QFile file(local);
    // Set after the copy, whatever permissions the file arrived with, and before its content is
    // read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(file.errorString());
    co_return file.readAll();
}

QCoro::Task<Version> version(std::shared_ptr<FileBrowser> files, QString path)
{
    const FileEntry entry = co_await files->entry(path);
    if (entry.isFolder)
        throw UserError(entry.name + QStringLiteral(" is a folder."));
    co_return Version{entry.size, entry.modified};
}

Kind kind(const QString &path, const LanguageOf &languageOf)
{
    const QString name = lastComponent(path).toLower();
    // Only the part after the last dot counts: "Notes.MD" gives "md", ".md" does too, and a name
    // without a dot has no extension and ends up as text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    static const QStringList markdown{QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("mdown"),
                                      QStringLiteral("mkd"), QStringLiteral("mdx")};
    static const QStringList images{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
                                    QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("tif"),
                                    QStringLiteral("tiff"), QStringLiteral("bmp")};
    if (markdown.contains(extension))
        return {Kind::Shown::markdown, std::nullopt};
    if (images.contains(extension))
        return {Kind::Shown::image, std::nullopt};
    if (extension == QLatin1String("svg"))
        return {Kind::Shown::svg, std::nullopt};
    if (extension == QLatin1String("pdf"))
        return {Kind::Shown::pdf, std::nullopt};
    // The default `languageOf` is empty, and calling an empty std::function throws, hence the
    // test.
    return {Kind::Shown::text, languageOf ? languageOf(name) : std::nullopt};
}

// Works on text alone and asks no server. "../img/a.png" written in "/docs/guide/x.md" is joined
// to "/docs/guide/../img/a.png" and comes out as "/docs/img/a.png".
QString resolve(const QString &written, const QString &documentPath)
{
    QString joined = written;
    if (!written.startsWith(QLatin1Char('/'))) {
        const qsizetype slash = documentPath.lastIndexOf(QLatin1Char('/'));
        joined = slash >= 0 ? documentPath.left(slash) + QLatin1Char('/') + written : written;
    }
    QStringList parts;
    for (const auto &part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." with nothing left to take is dropped, so "/../a" gives "/a", and a relative
            // "../a" in "x.md" gives "a".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    // Splitting lost the leading slash, so it's read from the joined path and put back. "/.."
    // therefore gives "/", not an empty string.
    const bool absolute = joined.startsWith(QLatin1Char('/'));
    const QString out = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + out : out;
}

} // namespace BrowserDocuments
