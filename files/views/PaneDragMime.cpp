/*
 * Answers a drag's requests for data from a private reference, ready URLs, or a copy fetched on
 * demand. The copy's progress lives in a State shared with the background task, so the copy can
 * outlive this object. Starting, claiming and ending the drag set flags there and in the stop
 * marker, and these decide whether the copy runs on or is told to stop.
 */
#include "files/views/PaneDragMime.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "files/FileClipboard.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPaneDrag, "files")

namespace {
const QString uriListType = QStringLiteral("text/uri-list");

// Every URL ends with CRLF, the last one included, as text/uri-list demands.
QByteArray uriList(const QList<QUrl> &urls)
{
    QByteArray list;
    for (const QUrl &url : urls)
        list += url.toEncoded() + "\r\n";
    return list;
}
} // namespace

PaneDragMime::PaneDragMime(QByteArray reference, QList<QUrl> urls, Fetch fetch, quint64 size)
    : m_reference(std::move(reference)), m_urls(std::move(urls)), m_fetch(std::move(fetch)), m_size(size)
{}

PaneDragMime::~PaneDragMime()
{
    // A copy no drop asked for stops; one asked for finishes on its own, nobody waiting for it.
    dragEnded();
    if (m_state->waiting)
        m_state->waiting->quit();
}

// Built from what the constructor was given, so asking for the formats starts no copy.
QStringList PaneDragMime::formats() const
{
    QStringList types;
    if (!m_reference.isEmpty())
        types << fileReferenceType();
    if (!m_urls.isEmpty() || m_fetch)
        types << uriListType;
    return types;
}

bool PaneDragMime::hasFormat(const QString &type) const
{
    return formats().contains(type);
}

void PaneDragMime::prefetch() const
{
    if (!m_fetch || m_state->started)
        return;
    m_state->started = true;
    // The task gets its own copies of these and never captures this, which may be deleted while
    // the copy runs.
    const std::shared_ptr<State> state = m_state;
    const Fetch fetch = m_fetch;
    const std::shared_ptr<std::atomic_bool> stop = m_stop;
    startTask("dragged file copy", [state, fetch, stop](TaskHandle) -> QCoro::Task<void> {
        try {
            auto copying = fetch(stop);
            state->path = co_await std::move(copying);
        } catch (const std::exception &error) {
            // The drop target gets no file; the app shows nothing for a drag.
            qCInfo(lcPaneDrag) << "a dragged file wasn't copied:" << errorText(error);
        }
        // Set after a failure too, with path left empty, so a waiting drop wakes at once instead
        // of sitting out the time limit.
        state->done = true;
        if (state->waiting)
            state->waiting->quit();
    });
}

void PaneDragMime::dragStarted() const
{
    if (m_size <= earlyCopyLimit)
        prefetch();
}

void PaneDragMime::dragEnded() const
{
    if (m_state->started && !m_state->claimed && !m_state->done)
        *m_stop = true;
}

int PaneDragMime::fetches() const
{
    return m_state->started ? 1 : 0;
}

std::optional<QString> PaneDragMime::fetched() const
{
    return m_state->done ? m_state->path : std::nullopt;
}

QVariant PaneDragMime::retrieveData(const QString &type, QMetaType as) const
{
    Q_UNUSED(as)
    if (type == fileReferenceType())
        return m_reference.isEmpty() ? QVariant() : QVariant(m_reference);
    if (type != uriListType)
        return {};
    if (!m_urls.isEmpty())
        return uriList(m_urls);
    if (!m_fetch)
        return {};
    // Claimed before the wait, so a dragEnded that arrives meanwhile leaves the copy running. The
    // prefetch below is what starts files above the early limit.
    m_state->claimed = true;
    prefetch();
    // The drag (and this object) may end while the loop runs: only the shared state is read after.
    const std::shared_ptr<State> state = m_state;
    // A second request during the wait opens no nested loop; it falls through and gets an empty
    // answer.
    if (!state->done && !state->waiting) {
        QEventLoop loop;
        state->waiting = &loop;
        QTimer::singleShot(dropWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop dies with this block, so a copy that finishes after the time limit must not
        // find a pointer to it.
        state->waiting = nullptr;
    }
    if (!state->done || !state->path)
        return {};
    return uriList({QUrl::fromLocalFile(*state->path)});
}
