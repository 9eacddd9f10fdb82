/*
 * Creates on disk the bad things a store may meet at its file's path, and reads back what lies
 * there and beside it. Each table entry is a callable that takes the path and a good sample. Setup
 * steps that report a failure end the process through qFatal, so the test doesn't go on without
 * its input.
 */
#include "HostileStoreFiles.h"

#include "core/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace testing_support {
namespace {
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("Couldn't write the test file %s", qPrintable(path));
}

void link(const QString &path, const QString &target)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::link(target, path))
        qFatal("Couldn't make the link %s", qPrintable(path));
}
} // namespace

std::vector<HostileStoreFile> hostileStoreFiles()
{
    using Path = const QString &;
    using Sample = const QByteArray &;
    // The explicit 16 in notJson keeps the bytes after the first zero, where a bare literal would
    // end. Both nested cases close every bracket, so only their depth is unusual.
    return {
        {"empty", [](Path p, Sample) { write(p, {}); }},
        {"truncated", [](Path p, Sample s) { write(p, s.left(s.size() / 2)); }},
        {"notJson", [](Path p, Sample) { write(p, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)); }},
        {"wrongTopLevelType", [](Path p, Sample s) { write(p, s.startsWith('[') ? "{}" : "[]"); }},
        {"aNumber", [](Path p, Sample) { write(p, "42"); }},
        {"nestedArrays", [](Path p, Sample) { write(p, QByteArray(10000, '[') + QByteArray(10000, ']')); }},
        {"nestedObjects", [](Path p, Sample) { write(p, QByteArray("{\"a\":").repeated(10000) + "1" + QByteArray(10000, '}')); }},
        {"invalidUtf8",
         [](Path p, Sample s) {
             QByteArray spoilt = s;
             // The bytes go right after the first quote, inside a string: for {"a":1} that is
             // index 2. 0x28 can't follow 0xC3, and 0xFF never occurs in UTF-8.
             write(p, spoilt.insert(spoilt.indexOf('"') + 1, "\xc3\x28\xff"));
         }},
        // Good JSON but larger than any store file: only the size makes it unreadable.
        {"huge", [](Path p, Sample s) { write(p, s + QByteArray(StoreFile::maximumSize + 1 - s.size(), ' ')); }},
        {"folder", [](Path p, Sample s) { write(p + QStringLiteral("/inside.json"), s); }},
        {"linkToItself", [](Path p, Sample) { link(p, p); }},
        {"linkToNothing", [](Path p, Sample) { link(p, p + QStringLiteral(".gone")); }},
        {"pipe",
         [](Path p, Sample) {
             QDir().mkpath(QFileInfo(p).absolutePath());
             if (::mkfifo(QFile::encodeName(p).constData(), 0600) != 0)
                 qFatal("Couldn't make the pipe %s", qPrintable(p));
         }},
    };
}

PathEntry entryAt(const QString &path)
{
    const QFileInfo info(path);
    // Links are tested first because isDir and isFile follow them and would describe the target.
    if (info.isSymLink())
        return {PathEntry::Kind::link, QFile::encodeName(info.symLinkTarget())};
    if (info.isDir())
        return {PathEntry::Kind::folder, QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('\n').toUtf8()};
    if (info.isFile()) {
        QFile file(path);
        return {PathEntry::Kind::file, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)")};
    }
    if (info.exists())
        return {PathEntry::Kind::other, {}};
    return {};
}

QStringList keptAside(const QString &path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    QStringList out;
    // QDir::System is needed for pipes and broken links, which the listing otherwise leaves out.
    for (const QString &name : folder.entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                                QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        out.append(folder.filePath(name));
    return out;
}

QString unmovableName()
{
    // The name has 245 bytes. Adding the 12 of ".unreadable-" makes 257, past the usual limit of
    // 255.
    return QString(240, QLatin1Char('s')) + QStringLiteral(".json");
}

} // namespace testing_support
