/*
 * Keeps the shown stretch of a chat and its scroll position in step while rows arrive at the end,
 * earlier rows come in at the top and a saved place is restored. The list reports through
 * geometry(), phase() and shifted(), and gets its answers as signals to scroll or to hold and
 * release a row. The start of the stretch is stored less the model's count of earlier rows, so it
 * goes on naming the same row when a page is put in front. Delayed steps run through schedule();
 * for reveals and releases a generation number makes outdated ones do nothing.
 */
#include "chat/window/ChatViewState.h"

#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"

#include <algorithm>
#include <cmath>

ChatViewState::ChatViewState(SessionModel *model, QUuid serverID, QObject *parent)
    : QObject(parent), m_model(model), m_serverID(serverID)
{
    // A chat reopened at a saved place stays transparent until the place is back.
    if (model && model->place && !m_scroll.restoreBegun) {
        m_scroll.restoreBegun = true;
        m_scroll.setRestoringPlace(true);
    }
    connect(&m_scroll, &ChatScrollState::followingChanged, this, &ChatViewState::followingChanged);
    connect(&m_scroll, &ChatScrollState::requestChanged, this, &ChatViewState::requestChanged);
    if (model) {
        // Taken before the connection below, so messages already pending when the view is made do
        // not count as growth and scroll it.
        m_pendingCount = int(model->pending().size());
        // firstShownChanged is the notify signal of showsEarlierControl too, so hasEarlier and
        // loadingEarlier must raise it even where the first row stays the same.
        const auto refresh = [this] { Q_EMIT firstShownChanged(); };
        connect(model, &SessionModel::settledRowsChanged, this, refresh);
        connect(model, &SessionModel::earlierRowsChanged, this, refresh);
        connect(model, &SessionModel::hasEarlierChanged, this, refresh);
        connect(model, &SessionModel::loadingEarlierChanged, this, refresh);
        connect(model, &SessionModel::pendingChanged, this,
                [this] { pendingCountChanged(m_model ? int(m_model->pending().size()) : 0); });
    }
}

ChatViewState::~ChatViewState()
{
    *m_alive = false;
}

void ChatViewState::schedule(double after, std::function<void()> step)
{
    Clock &clock = Clock::current();
    // The steps capture a bare this. m_alive has no other lasting owner, so the weak pointer
    // expires with the state, and a late step returns before it touches the state or the clock.
    std::weak_ptr<bool> alive = m_alive;
    clock.schedule(seconds(after), [alive, step = std::move(step), &clock] {
        if (alive.expired() || clock.isClosing())
            return;
        step();
    });
}

// ---- Paging ----

void ChatViewState::setShownFrom(std::optional<int> value)
{
    // A stretch set by anything but the reveal's own batches ends the reveal.
    if (m_revealTo) {
        m_revealTo.reset();
        ++m_revealGeneration;
    }
    if (m_shownFrom == value)
        return;
    m_shownFrom = value;
    Q_EMIT firstShownChanged();
}

int ChatViewState::firstShown() const
{
    if (!m_model)
        return 0;
    const int n = int(m_model->settledRows().size());
    if (!m_shownFrom)
        return std::max(0, n - pageRows);
    // With 200 settled rows and no earlier ones, 140 is row 140; after 50 rows are loaded in front
    // it is row 190, the same one. Values below zero are normal: -20 then means row 30.
    const int k = *m_shownFrom + m_model->earlierRows();
    return k < 1 ? 0 : std::min(k, n);
}

bool ChatViewState::showsEarlierControl() const
{
    return m_model && (firstShown() > 0 || m_model->hasEarlier() || m_model->loadingEarlier());
}

void ChatViewState::showEarlier()
{
    if (!m_model)
        return;
    const int first = firstShown();
    if (first >= 1) {
        revealPage();
        return;
    }
    if (!m_model->hasEarlier() || m_model->loadingEarlier())
        return;
    // Pins the stretch before the load. With 40 rows and nothing pinned, 50 loaded rows would make
    // row 30 of 90 the first; pinned at 0 it becomes row 50, the one shown first until now, and
    // revealPage() goes up from there.
    if (!m_shownFrom)
        setShownFrom(first - m_model->earlierRows());
    loadPage();
}

void ChatViewState::loadPage()
{
    QPointer<ChatViewState> self(this);
    QPointer<SessionModel> model = m_model;
    PageLoader loader = m_loader;
    startTask("loading an earlier page of a chat", [self, model, loader](TaskHandle) -> QCoro::Task<void> {
        if (!model)
            co_return;
        bool added = false;
        if (loader) {
            auto page = loader(*model);
            added = co_await std::move(page);
        } else {
            auto page = model->loadEarlier();
            added = co_await std::move(page);
        }
        if (self && added)
            self->revealPage();
    });
}

void ChatViewState::revealPage()
{
    if (!m_model)
        return;
    const int first = firstShown();
    // While batches are still due, or a kept distance is neither used nor released, another
    // request is dropped, not queued.
    if (first < 1 || m_scroll.kept || m_revealTo)
        return;
    releaseKeptLater();
    const int earlier = m_model->earlierRows();
    const int from = first - earlier;
    // Must come before m_revealTo is set, because setShownFrom() ends a reveal under way.
    if (m_shownFrom != from)
        setShownFrom(from);
    // From row 140 the reveal ends at 80, after ten batches; from row 50 it ends at 0, and the
    // ninth batch adds only two rows.
    m_revealTo = (first < pageRows ? 0 : first - pageRows) - earlier;
    revealBatchNow(++m_revealGeneration);
}

void ChatViewState::keepPlace()
{
    if (m_scroll.lastSpot)
        m_scroll.kept = ChatScrollState::Kept{m_scroll.lastSpot->fromBottom, m_scroll.lastSpot->contentHeight};
    else
        m_scroll.kept = ChatScrollState::Kept{};
    // The list builds only the rows near the view and guesses the height of the others, so the
    // distance from the bottom is only as good as that guess: the row the reader looks at is
    // held on screen instead, where one is tracked.
    if (const std::optional<QString> row = m_scroll.topRow()) {
        m_holdsRow = true;
        Q_EMIT holdRow(*row);
    }
}

void ChatViewState::revealBatchNow(quint64 generation)
{
    if (!m_model || !m_revealTo || !m_shownFrom || generation != m_revealGeneration)
        return;
    const int target = *m_revealTo;
    const int next = std::max(target, *m_shownFrom - revealBatch);
    // Noted before the signal, while the last spot still describes the list without the new rows.
    // m_shownFrom is then written directly, since setShownFrom() would end this very reveal.
    keepPlace();
    if (next != *m_shownFrom) {
        m_shownFrom = next;
        Q_EMIT firstShownChanged();
    }
    if (m_holdsRow)
        Q_EMIT heldPageIn();
    if (next <= target) {
        m_revealTo.reset();
        return;
    }
    schedule(frame, [this, generation] { revealBatchNow(generation); });
}

void ChatViewState::releaseKeptLater()
{
    // Each reveal starts the wait anew: the timer of an earlier one finds another generation and
    // leaves the newer hold alone.
    const quint64 generation = ++m_keptGeneration;
    schedule(keptRelease, [this, generation] {
        if (m_keptGeneration != generation)
            return;
        m_scroll.kept.reset();
        if (m_holdsRow) {
            m_holdsRow = false;
            Q_EMIT releaseRow();
        }
    });
}

void ChatViewState::showRow(int index)
{
    if (!m_model || index < 0 || index >= firstShown())
        return;
    setShownFrom((index < 3 ? 0 : index - 2) - m_model->earlierRows());
}

void ChatViewState::followingChanged()
{
    const bool following = m_scroll.following();
    if (following == m_wasFollowing)
        return;
    m_wasFollowing = following;
    // While following, the stretch is unset and slides with the end. On leaving it is pinned: of
    // 200 rows it stays at 140 when ten more arrive, where an unset one would move to 150 and drop
    // rows at the top.
    if (following)
        setShownFrom(std::nullopt);
    else if (!m_shownFrom && m_model)
        setShownFrom(firstShown() - m_model->earlierRows());
}

// ---- The list's reports ----

void ChatViewState::geometry(const ScrollSpot &spot)
{
    const std::optional<ScrollSpot> old = m_scroll.lastSpot;
    const Date now = Clock::current().now();
    const bool moved = m_scroll.observe(old, spot, now);
    if (moved && m_model)
        m_model->noteReaderMove();
    if (m_scroll.kept && spot.contentHeight != m_scroll.kept->contentHeight) {
        // Content of 3000 with 1000 below the view grows to 3400: on a screen of 800 the new top
        // is 3400 - 1000 - 800 = 1600, 400 further down than before. While a row is held, no
        // scroll is sent, as the list keeps the place by that row.
        const double y = spot.contentHeight - m_scroll.kept->fromBottom - spot.screen;
        m_scroll.kept.reset();
        if (!m_holdsRow)
            Q_EMIT scrollTo(y);
    }
    // Pages only on an upward move outside the reader's own scrolling; after that, phase() does it
    // once the list is idle.
    if (moved && !m_scroll.readerScrolling && m_scroll.nearTop && old && old->offset > spot.offset)
        showEarlier();
    if (m_scroll.following() && !m_scroll.readerScrolling && old && spot.contentHeight > old->contentHeight
        && spot.fromBottom > 1) {
        m_scroll.ownScrollToBottom = true;
        Q_EMIT scrollToBottom(false);
    }
}

void ChatViewState::phase(Phase phase)
{
    const bool scrolling = phase == Phase::tracking || phase == Phase::interacting || phase == Phase::decelerating;
    m_scroll.readerScrolling = scrolling;
    // A touch ends the opening at once; followUpScroll() then finds the time no longer in the far
    // future and does not extend it.
    if (phase == Phase::tracking || phase == Phase::interacting)
        m_scroll.openingUntil = ChatScrollState::distantPast();
    if (m_model)
        m_model->setReaderScrolling(scrolling);
    if (phase == Phase::idle) {
        m_scroll.settle(Clock::current().now());
        if (m_scroll.nearTop)
            showEarlier();
    }
}

void ChatViewState::pendingCountChanged(int count)
{
    const bool grew = count > m_pendingCount;
    m_pendingCount = count;
    if (grew)
        m_scroll.goToLatest(false, Clock::current().now());
}

void ChatViewState::shifted(double dy)
{
    if (!m_scroll.lastSpot)
        return;
    // The stored spot moves along, so the next geometry() does not compare with a place from
    // before the shift.
    m_scroll.lastSpot->offset += dy;
    m_scroll.lastSpot->fromTop += dy;
    m_scroll.lastSpot->fromBottom -= dy;
}

void ChatViewState::requestChanged()
{
    if (!m_scroll.request())
        return;
    const bool animated = m_scroll.request()->animated;
    Q_EMIT scrollToBottom(animated);
    followUpScroll(animated ? followUpAnimated : followUp, false);
}

void ChatViewState::followUpScroll(double wait, bool opening)
{
    schedule(wait, [this, opening] {
        Q_EMIT scrollToBottom(false);
        if (opening && m_scroll.openingUntil == ChatScrollState::distantFuture())
            m_scroll.openingUntil = Clock::current().now().addingSeconds(openingSettle);
    });
}

void ChatViewState::open()
{
    if (m_model && m_model->place) {
        restore(*m_model->place);
        return;
    }
    m_scroll.openingUntil = ChatScrollState::distantFuture();
    Q_EMIT scrollToBottom(false);
    followUpScroll(followUp, true);
}

void ChatViewState::restore(const ChatPlace &place)
{
    const auto slot = m_model->state.rowOfItem().find(place.rowID);
    const int rowCount = int(m_model->state.rows.size());
    // The saved row cannot be found, so the chat opens at the bottom. Restoring is switched off
    // here because the constructor may have switched it on and no pass will run to end it.
    if (!slot || slot->row < 0 || slot->row >= rowCount) {
        Q_EMIT scrollToBottom(false);
        followUpScroll(followUp, false);
        m_scroll.restoreBegun = true;
        m_scroll.setRestoringPlace(false);
        return;
    }
    const int index = slot->row;
    const QString target = m_model->state.rows[index].id();
    const int settled = int(m_model->settledRows().size());
    // At least a page is shown where there is one: of 200 rows, a place in row 180 shows from 140,
    // and one in row 100 from 100.
    if (index < settled)
        setShownFrom(std::max(0, std::min(settled - pageRows, index)) - m_model->earlierRows());
    m_scroll.beginRestore(place.lastSeq < m_model->lastSeq(), Clock::current().now());
    m_scroll.setRestoringPlace(true);
    Q_EMIT scrollRowToTop(target);
    const double offset = place.offset;
    if (m_scroll.tops.contains(target)) {
        restorePass(target, offset, 0, 0);
        return;
    }
    schedule(frame, [this, target, offset] {
        Q_EMIT scrollRowToTop(target);
        restorePass(target, offset, 0, 0);
    });
}

void ChatViewState::restorePass(QString target, double offset, int pass, int steady)
{
    schedule(passSpacing, [this, target, offset, pass, steady]() mutable {
        const auto top = m_scroll.tops.constFind(target);
        if (top == m_scroll.tops.cend()) {
            steady = 0;
        } else if (std::abs(*top - offset) > steadyWithin) {
            const double fromTop = m_scroll.lastSpot ? m_scroll.lastSpot->fromTop : 0;
            // A row measured at 120 that belongs at 20, with the view at 1000, asks for 1100. The
            // next pass measures again, as heights may change on the way.
            Q_EMIT scrollTo(*top - offset + fromTop);
            steady = 0;
        } else {
            ++steady;
        }
        ++pass;
        // Two steady passes in a row end the restore. A row that is never measured ends it after
        // 30 passes, about 1.5 seconds.
        if (steady >= steadyPasses || pass >= maxPasses)
            schedule(frame, [this] { finishRestore(); });
        else
            restorePass(target, offset, pass, steady);
    });
}

void ChatViewState::finishRestore()
{
    m_scroll.restoreBegun = true;
    m_scroll.setRestoringPlace(false);
}

void ChatViewState::savePlace()
{
    if (!m_model || m_model->isDraft() || m_model->awaitingHistory())
        return;
    const std::optional<ChatPlace> place = m_scroll.place(*m_model);
    // An empty place is stored as well, and open() then goes to the bottom. A draft or a chat
    // awaiting its history has returned above and keeps the place it had.
    m_model->place = place;
    ChatPlaces::save(place, m_serverID, m_model->chatID(), m_defaults ? *m_defaults : Defaults::shared());
}

void ChatViewState::historyWaitStarted()
{
    if (m_historySlow) {
        m_historySlow = false;
        Q_EMIT historySlowChanged();
    }
    schedule(historySlowAfter, [this] {
        if (!m_historySlow) {
            m_historySlow = true;
            Q_EMIT historySlowChanged();
        }
    });
}
