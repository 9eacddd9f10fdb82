/*
 * Decides from successive scroll spots whether the list follows its latest row, telling the
 * reader's own moves apart from layout changes and programmatic scrolls. observe compares two
 * spots and settle judges the last one at rest; both switch following through setFollowing.
 * goToLatest, beginRestore and holdForJump open a time window during which observe and settle
 * leave following alone. track runs after each new spot or foot frame and gives the foot wren its
 * room only after a delay.
 */
#include "chat/window/ChatScrollState.h"

#include "chat/session/SessionModel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

ChatScrollState::ChatScrollState(QObject *parent) : QObject(parent) {}

ChatScrollState::~ChatScrollState()
{
    cancelRoom();
}

void ChatScrollState::setFollowing(bool value)
{
    if (m_following != value) {
        m_following = value;
        Q_EMIT followingChanged();
    }
    if (m_holdsBottom != value) {
        m_holdsBottom = value;
        Q_EMIT holdsBottomChanged();
    }
    if (value) {
        // Cleared even when following was already on, so an old mark cannot bring the Latest
        // button back once following ends.
        newBelow = false;
        setShowingLatest(false);
    }
}

void ChatScrollState::setShowingLatest(bool value)
{
    if (m_showingLatest == value)
        return;
    m_showingLatest = value;
    Q_EMIT showingLatestChanged();
}

void ChatScrollState::setRestoringPlace(bool value)
{
    if (m_restoringPlace == value)
        return;
    m_restoringPlace = value;
    Q_EMIT restoringPlaceChanged();
}

void ChatScrollState::updateShowingLatest(const ScrollSpot &spot)
{
    if (m_following)
        setShowingLatest(false);
    else
        setShowingLatest(spot.fromBottom > std::max(latestBeyond, spot.screen) || newBelow);
}

bool ChatScrollState::observe(const std::optional<ScrollSpot> &old, const ScrollSpot &spot, Date now)
{
    bool moved = false;
    // The flag is spent on this change whether or not it landed at the bottom, so it cannot mask a
    // later move by the reader.
    const bool ownScroll = std::exchange(ownScrollToBottom, false) && spot.fromBottom <= readerMoveMinimum;
    // New content or a resize can shift the offset too, so a shift counts as the reader's only
    // while height and screen are unchanged.
    const bool candidate = old && old->contentHeight == spot.contentHeight && old->screen == spot.screen
        && std::abs(old->offset - spot.offset) > readerMoveMinimum && !ownScroll;
    if (candidate && now >= scrollingUntil && now >= openingUntil && !m_restoringPlace) {
        moved = true;
        if (old->offset > spot.offset) {
            if (spot.fromBottom > stopFollowingBeyond)
                setFollowing(false);
        } else if (spot.fromBottom < followWithin) {
            setFollowing(true);
        }
    }
    lastSpot = spot;
    nearTop = spot.fromTop < std::max(nearTopWithin, spot.screen);
    updateShowingLatest(spot);
    track();
    return moved;
}

void ChatScrollState::settle(Date now)
{
    if (!lastSpot || now < scrollingUntil)
        return;
    // Direction is ignored here, unlike in observe: a list moved up to rest 50 points from the
    // bottom stopped following past 8, and follows again because 50 is under 80.
    setFollowing(lastSpot->fromBottom < followWithin);
    updateShowingLatest(*lastSpot);
}

void ChatScrollState::goToLatest(bool animated, Date now)
{
    setFollowing(true);
    setShowingLatest(false);
    scrollingUntil = now.addingSeconds(animated ? latestAnimatedWindow : latestWindow);
    m_request = Request{QUuid::createUuid(), animated};
    Q_EMIT requestChanged();
}

void ChatScrollState::beginRestore(bool newSince, Date now)
{
    setFollowing(false);
    newBelow = newSince;
    if (newSince)
        setShowingLatest(true);
    scrollingUntil = now.addingSeconds(restoreWindow);
}

void ChatScrollState::holdForJump(Date now)
{
    if (m_following)
        setFollowing(false);
    scrollingUntil = now.addingSeconds(restoreWindow);
}

std::optional<QString> ChatScrollState::topRow() const
{
    if (tops.isEmpty())
        return std::nullopt;
    // The smallest top; of equal tops the smallest id, so the choice does not depend on hashing.
    auto best = tops.cbegin();
    for (auto it = tops.cbegin(); it != tops.cend(); ++it)
        if (it.value() < best.value() || (it.value() == best.value() && it.key() < best.key()))
            best = it;
    if (best.key() == bottomID)
        return std::nullopt;
    return best.key();
}

std::optional<ChatPlace> ChatScrollState::place(const SessionModel &model) const
{
    if (m_following)
        return std::nullopt;
    const std::optional<QString> row = topRow();
    if (!row)
        return std::nullopt;
    ChatPlace place;
    place.rowID = *row;
    place.offset = tops.value(*row);
    place.seq = model.state.seqOfItem().find(*row);
    place.lastSeq = model.lastSeq();
    return place;
}

void ChatScrollState::trackRow(const QString &id, double minY, double maxY)
{
    // A row is dropped once its bottom reaches 0 or its top reaches 1200, so topRow cannot pick
    // one that has scrolled out above.
    if (maxY > 0 && minY < trackedBand)
        tops.insert(id, minY);
    else
        tops.remove(id);
}

void ChatScrollState::setFootWren(const std::optional<QRectF> &frame)
{
    footWren = frame;
    track();
}

void ChatScrollState::setFootWrenInSight(bool value)
{
    if (m_footWrenInSight == value)
        return;
    m_footWrenInSight = value;
    Q_EMIT footWrenInSightChanged();
}

void ChatScrollState::setFootWrenInSightForRoom(bool value)
{
    if (m_footWrenInSightForRoom == value)
        return;
    m_footWrenInSightForRoom = value;
    Q_EMIT footWrenInSightForRoomChanged();
}

void ChatScrollState::cancelRoom()
{
    if (m_roomGiven)
        m_roomGiven->cancel();
    m_roomGiven.reset();
}

void ChatScrollState::track()
{
    bool inSight = true;
    if (footWren && lastSpot)
        inSight = footWren->bottom() > lastSpot->insetTop && footWren->top() < lastSpot->insetTop + lastSpot->screen;
    setFootWrenInSight(inSight);
    if (inSight) {
        // Sight must last 0.3 seconds before room is given. A running timer is left alone, so a
        // stream of spots does not restart the wait, while losing sight cancels it and withdraws
        // the room at once.
        if (!m_footWrenInSightForRoom && !m_roomGiven) {
            Clock &clock = Clock::current();
            QPointer<ChatScrollState> self(this);
            m_roomGiven = ClockTimer(clock, clock.schedule(seconds(roomDelay), [self] {
                if (!self)
                    return;
                self->m_roomGiven.reset();
                if (self->m_footWrenInSight)
                    self->setFootWrenInSightForRoom(true);
            }));
        }
    } else {
        cancelRoom();
        setFootWrenInSightForRoom(false);
    }
}
