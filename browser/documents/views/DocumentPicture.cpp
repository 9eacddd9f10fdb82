/*
 * Turns a picture reference into an address the view can load: a web address passes straight
 * through, while any other reference is resolved against the document's path, fetched by a
 * coroutine and then given as a local file address. The setters and componentComplete() all lead
 * to start(), which drops the previous attempt and works out the state afresh. Nothing starts
 * before componentComplete(), so the properties may be set in any order until then.
 */
#include "browser/documents/views/DocumentPicture.h"

#include "browser/BrowserDocuments.h"
#include "browser/documents/DocumentContent.h"
#include "browser/documents/views/DocumentViewModel.h"
#include "core/Errors.h"

DocumentPicture::DocumentPicture(QObject *parent) : QObject(parent) {}

DocumentPicture::~DocumentPicture()
{
    m_task.cancel();
}

void DocumentPicture::componentComplete()
{
    m_complete = true;
    start();
}

void DocumentPicture::setDocument(DocumentViewModel *document)
{
    if (m_document == document)
        return;
    m_document = document;
    Q_EMIT inputsChanged();
    start();
}

void DocumentPicture::setSource(const QString &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT inputsChanged();
    start();
}

bool DocumentPicture::isWeb(const QString &source)
{
    const QString scheme = QUrl(source).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString DocumentPicture::path() const
{
    if (isWeb(m_source) || !m_document)
        return {};
    return BrowserDocuments::resolve(m_source, m_document->path());
}

void DocumentPicture::start()
{
    if (!m_complete)
        return;
    // Cancelled before the fields are reset: an older fetch that still finishes finds its handle
    // cancelled and cannot overwrite the new state.
    m_task.cancel();
    m_url.clear();
    m_size = {};
    if (isWeb(m_source)) {
        m_state = QStringLiteral("web");
        m_url = QUrl(m_source);
        Q_EMIT changed();
        return;
    }
    const QString picturePath = path();
    // Without a document or a path there is nothing to fetch, and the null function leads to the
    // failed state.
    auto fetch = m_document && !picturePath.isEmpty() ? m_document->sourceFor(picturePath).copy : nullptr;
    if (!fetch) {
        m_state = QStringLiteral("failed");
        Q_EMIT changed();
        return;
    }
    m_state = QStringLiteral("loading");
    Q_EMIT changed();
    const QPointer<DocumentPicture> self(this);
    const QUuid serverID = m_document->serverID();
    m_task = startTask("document picture", [self, fetch, picturePath, serverID](TaskHandle handle) -> QCoro::Task<void> {
        QByteArray bytes;
        bool fetched = true;
        try {
            bytes = co_await fetch();
        } catch (const TaskCancelled &) {
            co_return;
        } catch (...) {
            fetched = false;
        }
        // While the fetch was suspended the object may have gone or start() may have run again, so
        // self is dereferenced only after this check.
        if (!self || handle.isCancelled())
            co_return;
        const DocumentContent content = fetched
            ? DocumentContent::from(bytes, {BrowserDocuments::Kind::Shown::image, std::nullopt})
            : DocumentContent{};
        if (content.shown == DocumentContent::Shown::image) {
            self->m_state = QStringLiteral("shown");
            self->m_size = content.image.size();
            self->m_url = QUrl::fromLocalFile(BrowserDocuments::localCopyPath(serverID, picturePath));
        } else {
            self->m_state = QStringLiteral("failed");
        }
        Q_EMIT self->changed();
    });
}
