/*
 * Takes the downloads that pages start, follows the engine's reports and moves each finished file
 * out of a private folder of part files into the person's folder. A taken download is in m_items,
 * the list that is shown, or in m_hidden while an answer about it is awaited; show() moves it over
 * and drop() ends it. One that completes while hidden is noted in m_heldBack, keeps its running
 * state, and is finished by show(). An outcome set in PageDownload stays, so whichever of the
 * engine's report and a cancel comes first decides.
 */
#include "browser/web/views/WebDownloads.h"

#include "browser/DownloadNames.h"
#include "chat/reply/UniqueFileURL.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "files/LocalFolders.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

WebDownloads::WebDownloads(QObject *parent) : QObject(parent)
{
    // Asked anew for each finished file; an empty answer makes that download fail with
    // noFolderText().
    folder = [] { return defaultSaveFolder(); };
    partialFolder = AppPaths::privateTemp() + QStringLiteral("/web-downloads");
}

QList<QObject *> WebDownloads::itemObjects() const
{
    QList<QObject *> list;
    for (PageDownload *d : m_items)
        list.append(d);
    return list;
}

bool WebDownloads::hasRunning() const
{
    // Hidden downloads are not looked at here, so one that waits for an answer does not show as
    // running.
    return std::any_of(m_items.begin(), m_items.end(), [](PageDownload *d) { return d->isRunning(); });
}

bool WebDownloads::canClear() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](PageDownload *d) { return !d->isRunning(); });
}

std::optional<double> WebDownloads::overallProgress(const QList<PageDownload *> &items)
{
    qint64 received = 0, expected = 0;
    bool any = false;
    for (PageDownload *d : items) {
        if (!d->isRunning())
            continue;
        any = true;
        received += d->received();
        expected += d->expected();
    }
    if (!any)
        return std::nullopt;
    // No total is known yet, so a small fixed share shows that something is under way.
    if (expected < 1)
        return 0.05;
    // Sums the running downloads: 10 of 100 and 30 of 100 bytes give 0.2. The floor of 0.05 keeps
    // the start visible, so 1 of 100 also gives 0.05.
    return std::max(0.05, std::min(1.0, double(received) / double(expected)));
}

QString WebDownloads::noFolderText()
{
    return QCoreApplication::translate("WebDownloads",
                                       "Vantle has no folder to save it in. Choose one in Files on This Computer.");
}

QString WebDownloads::failureText(int reason, const QString &description)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("WebDownloads", text); };
    switch (reason) {
    case QWebEngineDownloadRequest::ServerUnauthorized:
        return tr("The server asked to sign in.");
    case QWebEngineDownloadRequest::NetworkDisconnected:
    case QWebEngineDownloadRequest::NetworkFailed:
        return tr("The connection was lost.");
    case QWebEngineDownloadRequest::NetworkServerDown:
    case QWebEngineDownloadRequest::ServerUnreachable:
        return tr("Couldn't reach the server.");
    case QWebEngineDownloadRequest::NetworkTimeout:
        return tr("The server took too long to answer.");
    default:
        break;
    }
    // Reasons without a sentence of their own fall back to the engine's description, and to a
    // general sentence when that is empty.
    return description.isEmpty() ? tr("The download failed.") : description;
}

PageDownload *WebDownloads::take(QWebEngineDownloadRequest *request, const QUuid &itemID, const std::optional<QString> &named,
                                 bool shown)
{
    // The name is a first guess from the address and the link; finish() replaces it with that of
    // the saved file.
    auto *download = new PageDownload(itemID, request->url(), browser::downloadName(request->url(), named), named, this);
    download->download = request;
    QDir().mkpath(partialFolder);
    // Open to the owner alone, as the part files hold whatever the person or the agent is
    // fetching.
    QFile::setPermissions(partialFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Named after the download's own id, so two files of the same name can run side by side.
    download->partial = partialFolder + QStringLiteral("/") + download->id().toString(QUuid::WithoutBraces)
        + QStringLiteral(".part");
    // Folder and file name have to be set before accept(); the engine does not take them
    // afterwards.
    request->setDownloadDirectory(partialFolder);
    request->setDownloadFileName(QFileInfo(download->partial).fileName());
    // Connected before accept(), so no early report is missed.
    follow(download);
    request->accept();
    if (shown) {
        m_items.append(download);
        Q_EMIT itemsChanged();
        Q_EMIT progressChanged();
    } else {
        // No signal goes out: the list and its progress have not changed.
        m_hidden.append(download);
    }
    return download;
}

void WebDownloads::show(PageDownload *download)
{
    // Not hidden means that it is already listed or was dropped, so a second call does nothing.
    if (!m_hidden.removeOne(download))
        return;
    m_items.append(download);
    Q_EMIT itemsChanged();
    Q_EMIT progressChanged();
    // This has to come after the removal from m_hidden; finish() would otherwise hold the download
    // back again.
    if (m_heldBack.removeOne(download))
        finish(download);
}

PageDownload *WebDownloads::addFailed(const QUuid &itemID, const QUrl &source, const std::optional<QString> &named,
                                      const QString &sentence)
{
    auto *download = new PageDownload(itemID, source, browser::downloadName(source, named), named, this);
    // Set before it joins the list, so it appears there as failed from the start. Progress counts
    // running downloads alone and needs no signal.
    download->setFailed(sentence);
    m_items.append(download);
    Q_EMIT itemsChanged();
    return download;
}

void WebDownloads::setNamed(PageDownload *download, const QString &named)
{
    // Once a download is saved, its name is that of the file on disk, so a name that comes late is
    // ignored.
    if (!download || !download->isRunning() || named.isEmpty())
        return;
    // The given name is kept for finish() to use, and the shown name follows at once.
    download->setNamed(named);
    download->setName(browser::downloadName(download->source(), named));
}

void WebDownloads::follow(PageDownload *download)
{
    // The connections below have the download as their context, so they end when it is deleted.
    QWebEngineDownloadRequest *request = download->download;
    const auto counts = [download, request] {
        // Reports that arrive after the end leave the last counts as they are.
        if (download->isRunning())
            download->setCounts(request->receivedBytes(), request->totalBytes());
    };
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, download, [this, counts] {
        counts();
        Q_EMIT progressChanged();
    });
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, download, [this, counts] {
        counts();
        Q_EMIT progressChanged();
    });
    connect(request, &QWebEngineDownloadRequest::stateChanged, download, [this, download, request](auto state) {
        switch (state) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            // Sets the counts to the full size if it is known; with an unknown size the bytes
            // counted so far stay.
            if (request->totalBytes() > 0)
                download->setCounts(request->totalBytes(), request->totalBytes());
            finish(download);
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted:
            // An interruption is final here: the download is not resumed, and its part file goes.
            download->setFailed(failureText(request->interruptReason(), request->interruptReasonString()));
            discard(download);
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            // Has no effect when cancel() has already set the state; this also covers a cancel
            // that came from the engine.
            download->setCancelled();
            discard(download);
            break;
        default:
            break;
        }
        Q_EMIT progressChanged();
    });
}

void WebDownloads::finish(PageDownload *download)
{
    if (!download->isRunning())
        return;
    // The file stays in the private folder until the answer comes. The list is checked first, so
    // the download is noted once.
    if (m_hidden.contains(download)) {
        if (!m_heldBack.contains(download))
            m_heldBack.append(download);
        return;
    }
    // Read at the end and not at the start, so a folder chosen while the download ran is the one
    // used.
    const auto target = folder ? folder() : std::nullopt;
    if (!target) {
        download->setFailed(noFolderText());
        discard(download);
        return;
    }
    const std::optional<QString> named = download->named();
    // The engine's request may have gone by now; the name then rests on the link's name alone,
    // with no suggestion and no type.
    const QString suggested = download->download ? download->download->suggestedFileName() : QString();
    const browser::DownloadResponse response{200, {}, download->download ? download->download->mimeType() : QString()};
    const QString name = browser::downloadFileName(suggested, response, named);
    // A free name in the folder; a rename never replaces a file, so a name taken meanwhile gets
    // the next number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto file = uniqueFileURL(name, QUrl::fromLocalFile(*target), true);
        if (!file)
            break;
        // The name was taken since it was picked, so another is asked for.
        if (QFile::exists(file->toLocalFile()))
            continue;
        // QFile::rename() returns false when the target exists, which sends the loop round for the
        // next name.
        if (QFile::rename(download->partial, file->toLocalFile())) {
            download->file = file->toLocalFile();
            // The list then shows the name the file really got, with any number added to it.
            download->setName(QFileInfo(download->file).fileName());
            download->setSaved(download->file);
            return;
        }
        // With the part file gone, no other name could help.
        if (!QFile::exists(download->partial))
            break;
    }
    download->setFailed(QCoreApplication::translate("WebDownloads", "The file couldn't be saved in %1.").arg(*target));
    discard(download);
}

void WebDownloads::discard(PageDownload *download)
{
    // A download made by addFailed() has no part file, and its path is empty.
    if (!download->partial.isEmpty())
        QFile::remove(download->partial);
}

void WebDownloads::cancel(QObject *object)
{
    auto *download = qobject_cast<PageDownload *>(object);
    if (!download || !download->isRunning())
        return;
    // Marked before the engine is told, so the engine's own report of the cancel finds the state
    // already final.
    download->setCancelled();
    if (download->download)
        download->download->cancel();
    // Removed here as well, since the engine's request may have gone and would then send no
    // report.
    discard(download);
    Q_EMIT progressChanged();
}

void WebDownloads::drop(PageDownload *download)
{
    // A held-back download still counts as running, so this also removes its completed part file.
    // A null pointer is ignored.
    cancel(download);
    m_heldBack.removeOne(download);
    // One that is already listed is not deleted; it stays in the list as cancelled.
    if (m_hidden.removeOne(download))
        download->deleteLater();
}

void WebDownloads::remove(QObject *object)
{
    auto *download = qobject_cast<PageDownload *>(object);
    // A running download has to be cancelled first. Removing a saved one takes it off the list and
    // leaves its file on disk.
    if (!download || download->isRunning())
        return;
    if (m_items.removeOne(download)) {
        download->deleteLater();
        Q_EMIT itemsChanged();
        Q_EMIT progressChanged();
    }
}

void WebDownloads::clearFinished()
{
    const auto before = m_items.size();
    QList<PageDownload *> kept;
    // Running downloads keep their order; hidden ones are in the other list and are not touched.
    for (PageDownload *d : std::as_const(m_items)) {
        if (d->isRunning())
            kept.append(d);
        else
            d->deleteLater();
    }
    m_items = kept;
    // Silent when nothing was finished, so the list is not rebuilt for no change.
    if (m_items.size() != before) {
        Q_EMIT itemsChanged();
        Q_EMIT progressChanged();
    }
}

void WebDownloads::openFile(QObject *object)
{
    auto *download = qobject_cast<PageDownload *>(object);
    // Other states have no saved file to open.
    if (download && download->state() == PageDownload::State::saved)
        QDesktopServices::openUrl(QUrl::fromLocalFile(download->savedFile()));
}

void WebDownloads::showFile(QObject *object)
{
    auto *download = qobject_cast<PageDownload *>(object);
    // Opens the folder that holds the file, not the file itself.
    if (download && download->state() == PageDownload::State::saved)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(download->savedFile()).absolutePath()));
}
