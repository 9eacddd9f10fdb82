/*
 * Takes pasted, dropped and picked things into the composer and gives the rows that show them. The
 * lists live in the bar's current SessionModel, so the methods that read or change them ask the
 * bar for it and give up when there is none. Files and pastes are stored at once, while images
 * from every entry point pass through addImages() to a task that prepares them one after another.
 * A change builds a new list and sets it whole on the model.
 */
#include "chat/composer/ComposerAttachmentTray.h"

#include "chat/composer/ComposerBar.h"
#include "chat/composer/ComposerServer.h"
#include "chat/composer/FileAttachmentReader.h"
#include "chat/composer/PastedTextRules.h"
#include "chat/session/SessionModel.h"
#include "core/LocaleText.h"
#include "core/TaskHandle.h"
#include "connection/wire/Versions.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroFuture>

namespace {
// The symbol of a file by its name's extension.
QString fileSymbol(const QString &name)
{
    // suffix() is the part after the last dot, so "logs.tar.gz" gives "gz" and the archive symbol.
    // Lower case lets "PHOTO.PNG" match as well.
    const QString ext = QFileInfo(name).suffix().toLower();
    static const QStringList pictures{"png", "jpg", "jpeg", "gif", "heic", "webp", "svg"};
    static const QStringList archives{"zip", "gz", "tgz", "xz", "bz2", "tar", "7z"};
    static const QStringList code{"sh", "py", "rb",   "js",  "ts",   "swift", "rs",  "go",
                                  "c",  "h",  "json", "yml", "yaml", "toml",  "conf"};
    static const QStringList texts{"txt", "md", "log", "csv"};
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (pictures.contains(ext))
        return QStringLiteral("photo");
    if (archives.contains(ext))
        return QStringLiteral("doc.zipper");
    if (code.contains(ext))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (texts.contains(ext))
        return QStringLiteral("doc.text");
    return QStringLiteral("doc");
}

template <typename T>
QList<T> appended(QList<T> list, const T &entry)
{
    // list was taken by value, so this changes a copy and the model's own list stays as it is
    // until the setter is called.
    list.append(entry);
    return list;
}

template <typename T>
QList<T> without(const QList<T> &list, const QString &id)
{
    QList<T> out;
    // Ids are compared as text without braces, the form the rows hand out; with braces nothing
    // would match. An unknown id leaves the entries as they were.
    for (const auto &entry : list)
        if (entry.id.toString(QUuid::WithoutBraces) != id)
            out.append(entry);
    return out;
}
} // namespace

ComposerAttachmentTray::ComposerAttachmentTray(ComposerBar &bar) : QObject(&bar), m_bar(bar) {}

void ComposerAttachmentTray::setFlag(bool &member, bool value, void (ComposerAttachmentTray::*signal)())
{
    // Setting the same value again sends no signal and doesn't refresh the bar.
    if (member == value)
        return;
    // Stored before the signal, so that listeners and the bar's refresh read the new value.
    member = value;
    Q_EMIT(this->*signal)();
    m_bar.refresh();
}

void ComposerAttachmentTray::setImportingImages(bool value)
{
    setFlag(m_importingImages, value, &ComposerAttachmentTray::importingImagesChanged);
}

void ComposerAttachmentTray::setPickingPhotos(bool value)
{
    setFlag(m_pickingPhotos, value, &ComposerAttachmentTray::pickingPhotosChanged);
}

void ComposerAttachmentTray::setDropTargeted(bool value)
{
    setFlag(m_dropTargeted, value, &ComposerAttachmentTray::dropTargetedChanged);
}

// ---- Rows ----

QVariantList ComposerAttachmentTray::imageRows() const
{
    QVariantList rows;
    const SessionModel *model = m_bar.model();
    if (!model)
        return rows;
    const auto &images = model->composerImages();
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A single image is named without a number; with three images the entry at i = 1 reads
        // "Attached image, 2 of 3".
        const QString label = images.size() < 2 ? tr("Attached image")
                                                : tr("Attached image, %1 of %2").arg(i + 1).arg(images.size());
        rows.append(QVariantMap{{"id", images.at(i).id.toString(QUuid::WithoutBraces)},
                                {"data", images.at(i).data},
                                {"mimeType", images.at(i).mimeType},
                                {"accessibleName", label}});
    }
    return rows;
}

QVariantList ComposerAttachmentTray::fileRows() const
{
    QVariantList rows;
    const SessionModel *model = m_bar.model();
    if (!model)
        return rows;
    for (const auto &file : model->composerFiles())
        rows.append(QVariantMap{{"id", file.id.toString(QUuid::WithoutBraces)},
                                {"name", file.name},
                                {"size", LocaleText::byteCount(file.data.size())},
                                {"symbol", fileSymbol(file.name)},
                                {"accessibleName", tr("Attached file, ") + file.name}});
    return rows;
}

QVariantList ComposerAttachmentTray::pasteRows() const
{
    QVariantList rows;
    const SessionModel *model = m_bar.model();
    if (!model)
        return rows;
    for (const auto &paste : model->composerPastes()) {
        const QString summary = PastedTextRules::summary(paste);
        rows.append(QVariantMap{{"id", paste.id.toString(QUuid::WithoutBraces)},
                                {"summary", summary},
                                {"preview", PastedTextRules::preview(paste.text)},
                                {"accessibleName", tr("Pasted text, ") + summary}});
    }
    return rows;
}

// ---- Taking things in ----

bool ComposerAttachmentTray::takeLongPaste(const QString &text)
{
    SessionModel *model = m_bar.model();
    if (!model)
        return false;
    // The length isn't checked here, so the caller decides what counts as long. A false result
    // means only that there was no model to take the text.
    model->setComposerPastes(appended(model->composerPastes(), PastedTextRules::make(text)));
    return true;
}

bool ComposerAttachmentTray::takePastedText(const QString &oldText, const QString &newText)
{
    SessionModel *model = m_bar.model();
    // Compares the text before and after the change to find a long insertion. Without a model or
    // such an insertion the result is false and nothing is changed.
    const auto extracted = model ? PastedTextRules::extractLongPaste(oldText, newText) : std::nullopt;
    if (!extracted)
        return false;
    model->setComposerPastes(appended(model->composerPastes(), PastedTextRules::make(extracted->inserted)));
    // The new text still contains the insertion, so the composer is set to what remains; otherwise
    // the same text would be there twice, as typed text and as a paste.
    model->setComposerText(extracted->remaining);
    return true;
}

void ComposerAttachmentTray::attachURLs(const QList<QUrl> &urls)
{
    SessionModel *model = m_bar.model();
    if (!model)
        return;
    QList<ImageSource> images;
    QList<QUrl> others;
    for (const auto &url : urls) {
        if (FileAttachmentReader::isImageFile(url))
            images.append(ImageSource{{}, url.toLocalFile()});
        else
            others.append(url);
    }
    // Images leave by their own path before the version test, so what the daemon says about files
    // doesn't affect them.
    addImages(images);
    if (others.isEmpty())
        return;
    const ComposerServer *server = m_bar.server();
    const auto version = server ? server->daemonVersion() : std::nullopt;
    // No server or an unknown version counts as not taking files.
    const bool takesFiles = version && versionAtLeast(*version, FileAttachmentReader::filesSince);
    // The number of files already attached goes along, so that the reader can take them into
    // account; images are not part of it.
    const auto result = FileAttachmentReader::make(others, m_bar.serverName(), takesFiles, int(model->composerFiles().size()));
    if (!result.attachments.isEmpty())
        model->setComposerFiles(model->composerFiles() + result.attachments);
    // Not an alternative to the step above: one call can attach some files and report a problem
    // with others.
    if (result.problem)
        model->setProblem(result.problem);
}

void ComposerAttachmentTray::takePhotoURLs(const QList<QUrl> &urls)
{
    QList<ImageSource> images;
    // The limit counts accepted images, not URLs, so other files use up no place. Were it 2, a
    // text file followed by three images would give the first two images. Anything left out is
    // dropped without a message.
    for (const auto &url : urls)
        if (images.size() < photosAtOnce && FileAttachmentReader::isImageFile(url))
            images.append(ImageSource{{}, url.toLocalFile()});
    addImages(images);
}

void ComposerAttachmentTray::takeImageData(const QList<QByteArray> &images)
{
    QList<ImageSource> sources;
    // A source has either its bytes or a local path filled in; here it is the bytes.
    for (const auto &data : images)
        sources.append(ImageSource{data, {}});
    addImages(sources);
}

void ComposerAttachmentTray::addImages(QList<ImageSource> sources)
{
    // An empty list starts no task, so imagesDone is not sent for it either.
    if (sources.isEmpty())
        return;
    // The task may start after the tray is destroyed, so it holds the tray weakly and its own copy
    // of the sources.
    QPointer<ComposerAttachmentTray> self(this);
    startTask("composer images", [self, sources](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->prepareImages(sources);
    });
}

QCoro::Task<void> ComposerAttachmentTray::prepareImages(QList<ImageSource> sources)
{
    // Needed after each co_await below: the tray can be destroyed while an image is being
    // prepared, and touching a member then would be invalid.
    QPointer<ComposerAttachmentTray> self(this);
    for (const auto &source : sources) {
        if (!m_preparer) {
            qWarning("The composer has no image reader; an image was not attached.");
            // Leaves the loop rather than the method, so imagesDone is still sent.
            break;
        }
        // Each image is awaited before the next one starts, which keeps one batch in the order of
        // its sources.
        const PreparedImage prepared = co_await m_preparer(source);
        // self is tested first because m_bar is a member of the tray. If the tray or the model is
        // gone, the remaining sources are dropped and imagesDone is not sent.
        if (!self || !m_bar.model())
            co_return;
        // Fetched again after the wait, because the bar may show another model by now; the image
        // goes to the one that is current.
        SessionModel *model = m_bar.model();
        // The list is read only now, so images added or removed during the wait are respected. A
        // problem with one image doesn't stop the ones after it.
        if (prepared.image)
            model->setComposerImages(appended(model->composerImages(), *prepared.image));
        else if (prepared.problem)
            model->setProblem(prepared.problem);
    }
    Q_EMIT imagesDone();
}

bool ComposerAttachmentTray::takeDrop(const QList<DroppedItem> &items)
{
    // Only starts the image task, so the files below are usually attached before the dropped
    // images appear.
    addImages(DroppedItems::imageData(items));
    const auto files = DroppedItems::fileURLs(items);
    if (!files.isEmpty())
        attachURLs(files);
    // The answer depends on the items alone, so it can be true even when there was no model to
    // attach to.
    return DroppedItems::takes(items);
}

void ComposerAttachmentTray::removeImage(const QString &id)
{
    // id is the text from imageRows(), not a QUuid. The same holds for files and pastes below.
    if (SessionModel *model = m_bar.model())
        model->setComposerImages(without(model->composerImages(), id));
}

void ComposerAttachmentTray::removeFile(const QString &id)
{
    if (SessionModel *model = m_bar.model())
        model->setComposerFiles(without(model->composerFiles(), id));
}

void ComposerAttachmentTray::removePaste(const QString &id)
{
    if (SessionModel *model = m_bar.model())
        model->setComposerPastes(without(model->composerPastes(), id));
}
