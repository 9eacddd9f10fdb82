#pragma once

// ChatViewState: what one chat view keeps and decides about its transcript list: which stretch
// of the settled rows is shown and how it grows upward in pages, the scroll state and how the
// list's geometry and scroll phases reach it, the opening at the bottom or at the saved reading
// place, and saving that place.

#include "chat/session/ChatPlaces.h"
#include "chat/window/ChatScrollState.h"
#include "chat/window/ScrollSpot.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class SessionModel;
Q_MOC_INCLUDE("chat/session/SessionModel.h")

class ChatViewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int firstShown READ firstShown NOTIFY firstShownChanged)
    Q_PROPERTY(bool showsEarlierControl READ showsEarlierControl NOTIFY firstShownChanged)
    Q_PROPERTY(bool historySlow READ historySlow NOTIFY historySlowChanged)

public:
    // The scroll phases of the list.
    enum class Phase { idle, tracking, interacting, decelerating, animating };
    Q_ENUM(Phase)

    // Rows shown at first and added by each reveal.
    static constexpr int pageRows = 60;
    // A reveal puts its rows in a few at a time, a batch a frame, from the nearest row up: the
    // list builds the rows that reach into view as they come, and a whole page at once would
    // cost one frame the building of every one of them.
    static constexpr int revealBatch = 6;
    // A reveal that no height change absorbs is let go after this long, so that paging never
    // stays stuck.
    static constexpr double keptRelease = 1.0;
    // Follow-up scrolls after a request, animated or not.
    static constexpr double followUpAnimated = 0.4;
    static constexpr double followUp = 0.1;
    // After the opening's follow-up, reader moves count again this much later.
    static constexpr double openingSettle = 0.3;
    // The place restore: a first retry, passes and their spacing, passes in a row that must be
    // steady, and the largest difference that counts as steady.
    static constexpr double frame = 0.016;
    static constexpr double passSpacing = 0.05;
    static constexpr int maxPasses = 30;
    static constexpr int steadyPasses = 2;
    static constexpr double steadyWithin = 0.5;
    // The spinner of the history placeholder shows only after this long.
    static constexpr double historySlowAfter = 0.3;

    // Loads one page of history; true when it added rows. Tests stand in for the daemon here.
    using PageLoader = std::function<QCoro::Task<bool>(SessionModel &)>;

    ChatViewState(SessionModel *model, QUuid serverID, QObject *parent = nullptr);
    ~ChatViewState() override;

    SessionModel *model() const { return m_model; }
    ChatScrollState &scroll() { return m_scroll; }
    const ChatScrollState &scroll() const { return m_scroll; }
    void setPageLoader(PageLoader loader) { m_loader = std::move(loader); }
    // Where the place is saved; Defaults::shared() unless set.
    void setDefaults(Defaults *defaults) { m_defaults = defaults; }

    // ---- Paging ----
    std::optional<int> shownFrom() const { return m_shownFrom; }
    void setShownFrom(std::optional<int> value);
    int firstShown() const;
    bool showsEarlierControl() const;
    // Reveals earlier rows: from memory, else a page from the daemon.
    void showEarlier();
    // Shows up to a page more rows from memory, keeping the reader's place: the first batch at
    // once, the others on the frames after.
    void revealPage();
    // A reveal is still putting its rows in.
    bool revealing() const { return m_revealTo.has_value(); }
    // A reveal holds the row at the top of the view still on screen while the rows above it come
    // in and take their heights; the hold ends with the kept distance's release.
    bool holdsRow() const { return m_holdsRow; }
    // A find match in the settled row at `index`: widens the shown stretch to show it and two
    // rows above.
    void showRow(int index);

    // ---- The list's reports ----
    // A scroll geometry change.
    void geometry(const ScrollSpot &spot);
    void phase(Phase phase);
    // The list came on screen: opens at the saved place or at the bottom.
    void open();
    // The list leaves the screen, or the app ends: saves the reading place.
    void savePlace();
    // The pending message count changed.
    void pendingCountChanged(int count);
    // The list moved its content by `dy` itself, to hold a row still: not the reader's move.
    void shifted(double dy);

    bool historySlow() const { return m_historySlow; }
    // The history placeholder came on screen.
    void historyWaitStarted();

Q_SIGNALS:
    void firstShownChanged();
    void historySlowChanged();
    // What the list is asked to do: scroll to its bottom edge, put its visible top at `fromTop`,
    // or put a row's top at the view's top.
    void scrollToBottom(bool animated);
    void scrollTo(double fromTop);
    void scrollRowToTop(const QString &rowID);
    // Keep this row where it is on screen while rows are inserted above it, until releaseRow.
    void holdRow(const QString &rowID);
    // The rows of a page revealed while a row is held are in the list now.
    void heldPageIn();
    void releaseRow();

private:
    void followingChanged();
    void requestChanged();
    void followUpScroll(double wait, bool opening);
    void restore(const ChatPlace &place);
    void restorePass(QString target, double offset, int pass, int steady);
    void finishRestore();
    void schedule(double after, std::function<void()> step);
    void releaseKeptLater();
    void loadPage();
    // Keeps the reader's place for the rows about to come in: the row at the top of the view,
    // else the distance from the bottom.
    void keepPlace();
    void revealBatchNow(quint64 generation);

    QPointer<SessionModel> m_model;
    QUuid m_serverID;
    ChatScrollState m_scroll;
    std::optional<int> m_shownFrom;
    // Where the reveal under way ends, as a shown-from value; each stretch set otherwise ends it.
    std::optional<int> m_revealTo;
    quint64 m_revealGeneration = 0;
    int m_publishedFirst = -1;
    bool m_wasFollowing = true;
    int m_pendingCount = 0;
    bool m_historySlow = false;
    quint64 m_keptGeneration = 0;
    bool m_holdsRow = false;
    PageLoader m_loader;
    Defaults *m_defaults = nullptr;
    // Timers of this state on the app clock, cancelled when it goes.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
