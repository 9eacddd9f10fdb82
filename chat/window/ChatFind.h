#pragma once

// Find in chat for one chat view: whether the find bar is open, the query, the matches in
// transcript order and the current one; older history is loaded page by page when the loaded rows
// hold no match in the wanted direction, and the matches follow the transcript while it changes.
// The views read what to mark (highlight) and which match to bring into view (request).
// A search runs in slices on the event loop, so typing in a long chat never holds up the window:
// the match to show is selected as soon as it is found and the count follows.

#include "chat/session/TranscriptRow.h"
#include "chat/transcript/FindMarks.h"
#include "chat/session/ChatPlaces.h"
#include "chat/window/FindSearcher.h"
#include "chat/window/PiecewiseRelease.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class OpenTools;
class SessionModel;

class ChatFind : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(bool searchingOlder READ searchingOlder NOTIFY searchingOlderChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY completeChanged)
    // A search or refresh is still going through the rows: the count may grow.
    Q_PROPERTY(bool counting READ counting NOTIFY countingChanged)
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // The find bar's Previous and Next buttons.
    Q_PROPERTY(bool canStep READ canStep NOTIFY statusChanged)

public:
    // How the rows changed since a mark, as far as a refresh needs it: the first `frontGone` rows
    // gave way to `frontAdded` rows; the rows from `tailGone` on gave way to the rows from
    // `tailAdded` on; the rows listed between the two (by their place now) were replaced in place.
    struct RowsChange {
        qsizetype frontGone = 0;
        qsizetype frontAdded = 0;
        QList<qsizetype> edited;
        qsizetype tailGone = 0;
        qsizetype tailAdded = 0;
    };

    // Where the transcript comes from: the loaded rows oldest first, whether earlier history
    // exists, loading one earlier page (true when rows were added), and a watch that calls its
    // argument whenever the rows change.
    struct Source {
        std::function<QList<TranscriptRow>()> rows;
        std::function<bool()> hasEarlier;
        std::function<QCoro::Task<bool>(TaskHandle)> loadEarlier;
        std::function<QList<QMetaObject::Connection>(QObject *context, std::function<void()>)> watch;
        // Optional, so that the matches follow a long transcript by what changed in it instead of
        // searching it whole again: the row count and one row, read without copying the rows; a
        // mark of the rows as they are; and how they changed since a mark (none when not known).
        std::function<qsizetype()> count;
        std::function<TranscriptRow(qsizetype)> at;
        std::function<quint64()> mark;
        std::function<std::optional<RowsChange>(quint64)> changesSince;

        // The rows of a chat's model (settled, then live); loading waits while the model already
        // loads a page, looking again every 20 ms.
        static Source chat(SessionModel *model);
    };

    struct Request {
        QUuid id;
        FindMatch match;
        bool operator==(const Request &) const = default;
    };

    ChatFind(Source source, OpenTools *openTools, QObject *parent = nullptr);
    ~ChatFind() override;

    bool isOpen() const { return m_isOpen; }
    QString query() const { return m_query; }
    const QList<FindMatch> &matches() const { return m_matches; }
    int matchCount() const { return int(m_matches.size()); }
    std::optional<int> current() const { return m_current; }
    int currentIndex() const { return m_current.value_or(-1); }
    bool searchingOlder() const { return m_searchingOlder; }
    bool complete() const { return m_complete; }
    bool counting() const { return m_counting; }
    const std::optional<FindHighlight> &highlight() const { return m_highlight; }
    const std::optional<Request> &request() const { return m_request; }
    int focusRequest() const { return m_focusRequest; }
    QString statusText() const;
    bool canStep() const;

    // Opens the find (or keeps it open), asks for focus and searches; a given text becomes the query.
    void open(const std::optional<QString> &text = std::nullopt);
    Q_INVOKABLE void openFind() { open(); }
    Q_INVOKABLE void openWith(const QString &text) { open(text); }
    // "Use Selection for Find": opens with what a selection searches for, when it gives a text;
    // true when it did.
    Q_INVOKABLE bool openWithSelection(const QString &selection);
    // What a selection searches for: its first line that is not empty (the whole selection when
    // it holds only line breaks); none for an empty selection. Nothing else is trimmed.
    static std::optional<QString> textForFind(const QString &selection);
    // An edit of the find field; `now` false waits for a pause in a long chat.
    Q_INVOKABLE void setQuery(const QString &text, bool now = false);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void close();

    // ---- Set by the chat view ----
    // The row the reader looks at (none at the newest end), and the reader's place.
    std::function<std::optional<QString>()> rowInSight = [] { return std::optional<QString>(); };
    std::function<ChatPlace()> placeNow = [] { return ChatPlace{}; };
    bool readerMovedSinceOpen = false;
    std::optional<double> landedAt;
    // Whether closing takes the reader back to where the find opened.
    bool returnsOnClose(double spotOffset) const;
    const ChatPlace &placeWhenOpened() const { return m_placeWhenOpened; }

    int longChat = 200;
    Duration debounce = seconds(0.1);
    Duration refreshDelay = seconds(0.25);
    // Whether a slice of a search is over, asked after each row with the items searched in this
    // slice and the nanoseconds it has taken: by default after 6 ms, leaving most of a frame, and
    // room for a row that takes long or a busy machine.
    std::function<bool(qsizetype items, qint64 elapsedNs)> sliceFull = [](qsizetype, qint64 ns) { return ns > 6'000'000; };

    FindSearcher &searcher() { return m_searcher; }

Q_SIGNALS:
    void isOpenChanged();
    void queryChanged();
    void matchesChanged();
    void currentChanged();
    void searchingOlderChanged();
    void completeChanged();
    void countingChanged();
    void highlightChanged();
    void requestChanged();
    void focusRequestChanged();
    void statusChanged();

private:
    enum class GoalKind { before, any, start };
    struct Goal {
        GoalKind kind = GoalKind::any;
        FindMatch before;
    };

    QString trimmed() const { return m_query.trimmed(); }
    void queryChange(bool now);
    void cancelSearching();
    void clearResults();
    void search();
    void select(int index);
    void searchOlder(Goal goal);
    QCoro::Task<void> runOlder(Goal goal, int generation, QString query, TaskHandle handle);
    bool goalReached(const Goal &goal) const;
    void finishOlder(const Goal &goal);
    void updateHighlight();
    void refresh();
    // Follows the rows' change since the last search by searching only the rows that changed;
    // false when the change is not known or too large (the rows are then searched whole).
    bool refreshInPlace();
    void transcriptChanged();
    enum class RunKind { search, refresh };
    void startRun(RunKind kind, const QList<TranscriptRow> &rows, std::optional<qsizetype> from, const QElapsedTimer &started);
    // One slice of the run; `started` when the slice began before the call (the run's making).
    void slice(int generation, std::optional<QElapsedTimer> started = std::nullopt);
    void finishRun();
    void stopRun();
    void setCounting(bool counting);
    void wakeCountWaiter();

    void setMatches(QList<FindMatch> matches, QSet<QString> items = {});
    void setCurrent(std::optional<int> current);
    void setComplete(bool complete);
    void setSearchingOlder(bool searching);

    Source m_source;
    QPointer<OpenTools> m_openTools;
    FindSearcher m_searcher;

    bool m_isOpen = false;
    QString m_query;
    QList<FindMatch> m_matches;
    // The ids of the items that hold a match.
    QSet<QString> m_matchItems;
    std::optional<int> m_current;
    bool m_searchingOlder = false;
    bool m_complete = true;
    std::optional<FindHighlight> m_highlight;
    std::optional<Request> m_request;
    int m_focusRequest = 0;

    ChatPlace m_placeWhenOpened;
    bool m_showedMatch = false;
    std::optional<ClockTimer> m_searchTask;
    std::optional<TaskHandle> m_pagingTask;
    int m_pagings = 0;
    std::optional<ClockTimer> m_refreshTask;
    bool m_watching = false;

    // The number of matches in each row searched, in row order, while the matches stand for the
    // rows as the source's mark `m_mark` left them.
    QList<int> m_counts;
    std::optional<quint64> m_mark;
    std::optional<quint64> m_runMark;
    // For each item holding matches, how many (while the matches stand for counted rows).
    QHash<QString, int> m_itemCounts;

    std::unique_ptr<FindSearcher::Run> m_run;
    // Replaced matches, item sets and runs are let go of over later turns of the event loop.
    PiecewiseRelease m_released;
    RunKind m_runKind = RunKind::search;
    int m_runs = 0;
    bool m_counting = false;
    std::optional<FindMatch> m_shownFirst;
    // Steps asked for while a search was counting (next +1, previous -1), made when it ends.
    int m_pendingSteps = 0;
    bool m_refreshAfterRun = false;
    // An older-history search waiting for the count to end.
    std::coroutine_handle<> m_countWaiter;
    struct CountDone {
        ChatFind *find;
        bool await_ready() const { return !find->m_counting; }
        void await_suspend(std::coroutine_handle<> waiter) const
        {
            find->wakeCountWaiter();
            find->m_countWaiter = waiter;
        }
        void await_resume() const {}
    };
};
