#pragma once

// ChatScrollState: the scroll bookkeeping of one chat's transcript list: following the latest
// row, the Latest button, reader moves against programmatic scrolls, row tops and the reading
// place, and whether the wren at the transcript's foot is in sight.

#include "chat/session/ChatPlaces.h"
#include "chat/window/ScrollSpot.h"
#include "core/Clock.h"
#include "core/Date.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>

class SessionModel;

class ChatScrollState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool following READ following WRITE setFollowing NOTIFY followingChanged)
    Q_PROPERTY(bool showingLatest READ showingLatest NOTIFY showingLatestChanged)
    Q_PROPERTY(bool holdsBottom READ holdsBottom NOTIFY holdsBottomChanged)
    Q_PROPERTY(QString requestID READ requestID NOTIFY requestChanged)
    Q_PROPERTY(bool requestAnimated READ requestAnimated NOTIFY requestChanged)
    Q_PROPERTY(bool footWrenInSight READ footWrenInSight NOTIFY footWrenInSightChanged)
    Q_PROPERTY(bool footWrenInSightForRoom READ footWrenInSightForRoom NOTIFY footWrenInSightForRoomChanged)
    Q_PROPERTY(bool restoringPlace READ restoringPlace WRITE setRestoringPlace NOTIFY restoringPlaceChanged)

public:
    // A request to scroll to the latest row; every request differs from the one before.
    struct Request {
        QUuid id;
        bool animated = false;
        bool operator==(const Request &) const = default;
    };
    struct Kept {
        double fromBottom = 0;
        double contentHeight = 0;
    };

    // Distances in points and windows in seconds.
    static constexpr double readerMoveMinimum = 1;
    static constexpr double stopFollowingBeyond = 8;
    static constexpr double followWithin = 80;
    static constexpr double latestBeyond = 300;
    static constexpr double nearTopWithin = 400;
    static constexpr double latestAnimatedWindow = 0.7;
    static constexpr double latestWindow = 0.3;
    static constexpr double restoreWindow = 0.4;
    static constexpr double roomDelay = 0.3;
    // Rows are tracked while they touch the band from the visible top down to this far.
    static constexpr double trackedBand = 1200;
    // The id of the list's bottom marker.
    static inline const QString bottomID = QStringLiteral("bottom");

    static Date distantPast() { return Date::fromReference(-std::numeric_limits<double>::max()); }
    static Date distantFuture() { return Date::fromReference(std::numeric_limits<double>::max()); }

    explicit ChatScrollState(QObject *parent = nullptr);
    ~ChatScrollState() override;

    // ---- Observed ----
    bool following() const { return m_following; }
    // Stores the value, keeps holdsBottom equal to it, and clears newBelow when following.
    void setFollowing(bool value);
    bool showingLatest() const { return m_showingLatest; }
    bool holdsBottom() const { return m_holdsBottom; }
    const std::optional<Request> &request() const { return m_request; }
    QString requestID() const { return m_request ? m_request->id.toString(QUuid::WithoutBraces) : QString(); }
    bool requestAnimated() const { return m_request && m_request->animated; }
    bool footWrenInSight() const { return m_footWrenInSight; }
    bool footWrenInSightForRoom() const { return m_footWrenInSightForRoom; }
    bool restoringPlace() const { return m_restoringPlace; }
    void setRestoringPlace(bool value);

    // ---- Plain bookkeeping ----
    bool newBelow = false;
    Date scrollingUntil = distantPast();
    Date openingUntil = distantPast();
    bool readerScrolling = false;
    bool nearTop = false;
    std::optional<Kept> kept;
    QHash<QString, double> tops;
    std::optional<ScrollSpot> lastSpot;
    std::optional<QRectF> footWren;
    bool restoreBegun = false;
    // The view scrolled itself to the bottom to follow growing content: the next change that lands
    // there is that scroll, not the reader.
    bool ownScrollToBottom = false;

    // One scroll geometry change; true when the reader moved the list.
    bool observe(const std::optional<ScrollSpot> &old, const ScrollSpot &spot, Date now);
    // The list came to rest.
    void settle(Date now);
    // Asks for the latest row.
    void goToLatest(bool animated, Date now);
    // Prepares for putting the list back at a saved place.
    void beginRestore(bool newSince, Date now);
    // Stops following before find in chat moves the list.
    void holdForJump(Date now);
    // The reader's place now; none while following or when nothing is tracked.
    std::optional<ChatPlace> place(const SessionModel &model) const;
    // The tracked row with the smallest top (the one at the top of the view); none when no row
    // is tracked or the topmost is the bottom marker.
    std::optional<QString> topRow() const;
    // A tracked row's frame in the list (top and bottom): kept while it touches the band.
    void trackRow(const QString &id, double minY, double maxY);
    // Recomputes the foot wren's flags from its frame and the last spot.
    void track();
    void setFootWren(const std::optional<QRectF> &frame);

Q_SIGNALS:
    void followingChanged();
    void showingLatestChanged();
    void holdsBottomChanged();
    void requestChanged();
    void footWrenInSightChanged();
    void footWrenInSightForRoomChanged();
    void restoringPlaceChanged();

private:
    void setShowingLatest(bool value);
    void updateShowingLatest(const ScrollSpot &spot);
    void setFootWrenInSight(bool value);
    void setFootWrenInSightForRoom(bool value);
    void cancelRoom();

    bool m_following = true;
    bool m_showingLatest = false;
    bool m_holdsBottom = true;
    std::optional<Request> m_request;
    bool m_footWrenInSight = true;
    bool m_footWrenInSightForRoom = true;
    bool m_restoringPlace = false;
    std::optional<ClockTimer> m_roomGiven;
};
