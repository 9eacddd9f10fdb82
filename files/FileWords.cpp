/*
 * Maps a file name to an icon name through a fixed extension table, and words the text that asks
 * before a deletion. The two functions share no state. The message grows sentence by sentence from
 * the number of items, the place they are in and whether folders are among them.
 */
#include "files/FileWords.h"

#include "files/FileOperations.h"

#include <QCoreApplication>
#include <QHash>

QString fileSymbol(const QString &name)
{
    // Built on the first call and kept, so later calls cost one lookup.
    static const QHash<QString, QString> symbols = [] {
        QHash<QString, QString> table;
        const auto put = [&](std::initializer_list<const char *> extensions, const char *symbol) {
            for (const char *extension : extensions)
                table.insert(QString::fromLatin1(extension), QString::fromLatin1(symbol));
        };
        put({"pdf"}, "doc.richtext");
        put({"png", "jpg", "jpeg", "gif", "heic", "webp", "svg"}, "photo");
        put({"zip", "gz", "tgz", "xz", "bz2", "tar", "7z"}, "doc.zipper");
        put({"sh", "py", "rb", "js", "ts", "swift", "rs", "go", "c", "h", "json", "yml", "yaml", "toml", "conf"},
            "chevron.left.forwardslash.chevron.right");
        put({"txt", "md", "log", "csv"}, "doc.text");
        return table;
    }();
    const QString last = fileName(name);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // "a.tar.GZ" gives "gz" and so "doc.zipper"; ".conf" counts as extension "conf"; "Makefile"
    // has no dot, looks up the empty text and falls back to "doc".
    const QString extension = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    return symbols.value(extension, QStringLiteral("doc"));
}

QString deleteWarning(const QList<FileItem> &items, const FileLocation &location, FilesApp *app)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("FileWords", text); };
    QString text = items.size() == 1 ? tr("It's") : tr("They're");
    text += location.isThisDevice() ? tr(" deleted, not moved to the Trash.")
                                    : tr(" deleted on %1, for good.").arg(locationName(location, app));
    // Among several items one folder is enough for the extra sentence; a single item is judged by
    // its own flag.
    const bool anyFolder = std::any_of(items.begin(), items.end(), [](const FileItem &item) { return item.isFolder; });
    if (items.size() == 1 && items.first().isFolder)
        text += tr(" Everything in it goes too.");
    else if (items.size() > 1 && anyFolder)
        text += tr(" Folders go with everything in them.");
    return text;
}
