/*
 * Works out the banner's row from AppStatus on demand and runs a cancellable wait while the note
 * is on screen. Status changes and setShown() both lead to follow(), which starts or ends that
 * wait; m_note holds its handle, and stopNote() cancels and empties it. AppStatus is held weakly,
 * so a banner that outlives it shows no row.
 */
#include "app/window/UpdateBanner.h"

#include "app/model/AppStatus.h"
#include "app/model/DirectUpdates.h"
#include "core/Clock.h"
#include "core/Errors.h"

UpdateBanner::UpdateBanner(AppStatus &status, QObject *parent) : QObject(parent), m_status(&status)
{
    // The wait is brought in line first, so listeners of changed() find noteWaiting() already
    // matching the row.
    connect(&status, &AppStatus::changed, this, [this] {
        follow();
        Q_EMIT changed();
    });
}

UpdateBanner::~UpdateBanner()
{
    // A note on screen is cleared when its row goes.
    stopNote(true);
}

UpdateBanner::Row UpdateBanner::row() const
{
    if (!m_status)
        return Row::none;
    if (m_status->bannerText())
        return Row::update;
    if (m_status->justUpdated())
        return Row::note;
    return Row::none;
}

QString UpdateBanner::symbol() const
{
    switch (row()) {
    case Row::update:
        return QStringLiteral("arrow.down.circle.fill");
    case Row::note:
        return QStringLiteral("checkmark.circle.fill");
    case Row::none:
        break;
    }
    return {};
}

QString UpdateBanner::text() const
{
    // row() gives update or note only while m_status lives and the matching value is present, so
    // the dereferences below have something to read.
    switch (row()) {
    case Row::update:
        return *m_status->bannerText();
    case Row::note:
        return tr("Updated to ") + *m_status->justUpdated();
    case Row::none:
        break;
    }
    return {};
}

bool UpdateBanner::offersUpdate() const
{
    return row() == Row::update && (DirectUpdates::shared().hasController() || m_status->canOpenUpdate());
}

void UpdateBanner::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    follow();
}

void UpdateBanner::follow()
{
    const bool noteOnScreen = m_shown && row() == Row::note;
    if (noteOnScreen && !m_note) {
        // The task holds its own weak pointer to the status and does not use the banner, since
        // either may be gone when the 10 seconds end.
        QPointer<AppStatus> status = m_status;
        m_note = startTask("the updated note", [status](TaskHandle handle) -> QCoro::Task<void> {
            try {
                co_await sleep(seconds(UpdateBanner::noteSeconds), handle);
            } catch (const TaskCancelled &) {
                // Whoever cancelled the wait clears the note itself.
                co_return;
            }
            if (status)
                status->clearJustUpdated();
        });
    } else if (!noteOnScreen && m_note) {
        // The note left the screen (the row went, or the update row took its place): it is
        // cleared as if its time had passed.
        stopNote(true);
    }
}

void UpdateBanner::stopNote(bool clear)
{
    if (!m_note)
        return;
    // The handle is dropped before the status is cleared: should clearing raise
    // AppStatus::changed, follow() finds no wait left to stop.
    m_note->cancel();
    m_note.reset();
    if (clear && m_status)
        m_status->clearJustUpdated();
}

void UpdateBanner::update()
{
    if (m_status && row() == Row::update)
        openUpdateLinks(m_status->storeURLs(), openURL);
}

void UpdateBanner::close()
{
    if (!m_status)
        return;
    switch (row()) {
    case Row::update:
        m_status->dismiss();
        break;
    case Row::note:
        // A note that is due but not shown has no wait, and stopNote() then returns early, so the
        // clearing is done separately below.
        stopNote(false);
        m_status->clearJustUpdated();
        break;
    case Row::none:
        break;
    }
}
