#include "files/DragDownloads.h"

#include "core/AppPaths.h"
#include "core/ssh/FileCopy.h"
#include "files/FileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

namespace {
// Nobody looks at a drag's copy while it runs; it goes on until it is stopped.
class DragCopyProgress : public CopyProgress {
public:
    explicit DragCopyProgress(std::shared_ptr<std::atomic_bool> stop) : m_stop(std::move(stop)) {}
    bool report(quint64, quint64, const QString &) override { return !m_stop || !*m_stop; }

private:
    std::shared_ptr<std::atomic_bool> m_stop;
};
} // namespace

QString DragDownloads::freshFolder()
{
    const QString drags = AppPaths::privateTemp() + QStringLiteral("/drag");
    const QString folder = drags + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray encodedDrags = QFile::encodeName(drags);
    const QByteArray encoded = QFile::encodeName(folder);
    ::mkdir(encodedDrags.constData(), 0700);
    // A UUID is never taken already: failing to make it exclusively means something is wrong.
    if (::mkdir(encoded.constData(), 0700) != 0)
        throw FileProblem(QCoreApplication::translate("DragDownloads", "Couldn't make a folder for the copy in %1.").arg(drags));
    return folder;
}

QCoro::Task<QString> DragDownloads::download(FileLocation location, FileItem item, QPointer<FilesApp> app,
                                             std::shared_ptr<std::atomic_bool> stop)
{
    const QString target = freshFolder() + QLatin1Char('/') + localFileName(item.name);
    auto opening = filePlace(location, app);
    const FilePlace from = co_await std::move(opening);
    auto copying = copyFiles(from, item.path, FilePlace::thisDevice(), target, true,
                             std::make_shared<DragCopyProgress>(std::move(stop)));
    co_await std::move(copying);
    co_return target;
}
