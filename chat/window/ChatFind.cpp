/*
 * Finds a query in a chat's rows, steps through the matches and keeps them up to date while the
 * transcript changes. A search runs as a FindSearcher::Run in slices spread over the event loop:
 * the first match is shown as soon as it is known, and finishRun() puts the full list in place.
 * Later row changes reach refresh(), which patches the results in place when the source can tell
 * what changed, and otherwise starts a new run. Stepping past the oldest match loads earlier pages
 * through a task. Generation numbers make outdated slices and tasks give up.
 */
#include "chat/window/ChatFind.h"

#include "chat/session/SessionModel.h"
#include "chat/window/OpenTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <deque>

namespace {

// Compares only the place of a match, which is how one is recognised after its rows were searched
// again.
bool sameMatch(const FindMatch &a, const FindMatch &b)
{
    return a.item == b.item && a.leaf == b.leaf && a.ordinal == b.ordinal;
}

// Gives the first index, or -1 when the match is gone. The scan is linear, so callers with a good
// guess try that first.
int indexOf(const QList<FindMatch> &matches, const FindMatch &match)
{
    for (int i = 0; i < matches.size(); ++i)
        if (sameMatch(matches[i], match))
            return i;
    return -1;
}

// The recent changes of a chat model's settled rows, each with the settled row count after it, so
// that find can tell how the rows changed since it last searched them.
class SettledLog : public QObject {
public:
    explicit SettledLog(SessionModel *model) : m_model(model)
    {
        // Recorded at once, so that a mark taken before any change has a step to count from.
        record();
        for (auto signal : {&SessionModel::settledRowsChanged, &SessionModel::settledTurnsChanged})
            connect(model, signal, this, &SettledLog::record);
    }

    quint64 mark() const { return m_model ? m_model->settledChange().serial : 0; }

    std::optional<ChatFind::RowsChange> since(quint64 from) const
    {
        // The log can answer only when its last step is the model's present state and `from` lies
        // within the steps still kept. Otherwise the caller has to search all rows again.
        if (!m_model || m_steps.empty() || m_steps.back().change.serial != mark() || from < m_steps.front().change.serial
            || from > mark())
            return std::nullopt;
        // Serials in the log are consecutive, so the difference is an index: with a first serial
        // of 40, mark 43 is step 3.
        const auto start = qsizetype(from - m_steps.front().change.serial);
        const qsizetype settled = m_steps[size_t(start)].settledAfter;
        // The first `frontGone` rows of then gave way to `frontAdded` rows; the settled rows of
        // then that stay lie between those and `settled` moved by the difference; the live rows
        // of then, and whatever came after them, make the tail.
        qsizetype gone = 0, added = 0;
        // Row numbers as they stand after the step being applied; each change at the front
        // therefore shifts those gathered so far.
        QList<qsizetype> edited;
        for (size_t i = size_t(start) + 1; i < m_steps.size(); ++i) {
            const auto &change = m_steps[i].change;
            if (change.whole)
                return std::nullopt;
            if (change.frontGone || change.frontAdded) {
                if (change.frontGone > settled + added - gone)
                    return std::nullopt; // the front reached rows settled since
                QList<qsizetype> moved;
                for (const qsizetype row : std::as_const(edited))
                    if (row >= change.frontGone)
                        moved << row + change.frontAdded - change.frontGone;
                // An edited row 12 becomes 19 when 3 rows go from the front and 10 come in. Edited
                // rows among those that went are dropped.
                edited = std::move(moved);
                // Rows taken from the front come first out of those added since the mark: with 50
                // added, taking 20 leaves 30 and no row of then is lost.
                if (change.frontGone <= added) {
                    added += change.frontAdded - change.frontGone;
                } else {
                    // Only what exceeds the added rows comes out of the rows of then. With 10
                    // added, taking 30 for 5 new ones makes `gone` grow by 20 and `added` become
                    // 5, so `gone` has to be computed before `added` is overwritten.
                    gone += change.frontGone - added;
                    added = change.frontAdded;
                }
            }
            const qsizetype tail = settled + added - gone;
            // Edits in the added front or beyond the kept rows are left out, since those rows are
            // searched as a whole anyway.
            for (const int row : change.edited)
                if (row >= added && row < tail && !edited.contains(row))
                    edited << row;
            // Growth from inside the kept rows does not fit the picture of a front, single edits
            // and a tail.
            if (change.grewFrom < tail)
                return std::nullopt;
        }
        ChatFind::RowsChange out;
        out.frontGone = gone;
        out.frontAdded = added;
        out.edited = std::move(edited);
        // With 100 settled rows then, 10 gone and 30 added, the tail began at 100 and begins at
        // 120 now; the same 90 rows lie before it on both sides.
        out.tailGone = settled;
        out.tailAdded = settled + added - gone;
        return out;
    }

private:
    struct Step {
        SessionModel::SettledChange change;
        qsizetype settledAfter = 0;
    };
    // Changes come one serial after another (both signals of one change tell the same serial).
    void record()
    {
        if (!m_model)
            return;
        const auto &change = m_model->settledChange();
        if (!m_steps.empty() && m_steps.back().change.serial == change.serial)
            return;
        // A gap in the serials empties the log, because since() turns serials into indexes by
        // subtraction.
        if (!m_steps.empty() && m_steps.back().change.serial + 1 != change.serial)
            m_steps.clear();
        m_steps.push_back(Step{change, m_model->settledRows().size()});
        // A mark older than the steps kept gets no answer from since() and leads to a full search.
        while (m_steps.size() > kept)
            m_steps.pop_front();
    }
    static constexpr size_t kept = 512;
    QPointer<SessionModel> m_model;
    std::deque<Step> m_steps;
};

} // namespace

ChatFind::Source ChatFind::Source::chat(SessionModel *model)
{
    QPointer<SessionModel> m(model);
    Source source;
    if (model) {
        // The log lives as long as the source (the find that holds it).
        const auto log = std::make_shared<SettledLog>(model);
        source.mark = [log] { return log->mark(); };
        source.changesSince = [log](quint64 mark) { return log->since(mark); };
        source.count = [m] { return m ? m->settledRows().size() + m->liveRows().size() : 0; };
        // One index runs over the settled rows and then the live ones, in the order of `rows`. The
        // caller keeps `i` below count().
        source.at = [m](qsizetype i) {
            const auto &settled = m->settledRows();
            return i < settled.size() ? settled.at(i) : m->liveRows().at(i - settled.size());
        };
    }
    source.rows = [m] {
        if (!m)
            return QList<TranscriptRow>();
        QList<TranscriptRow> rows = m->settledRows();
        rows.append(m->liveRows());
        return rows;
    };
    source.hasEarlier = [m] { return m && m->hasEarlier(); };
    source.loadEarlier = [m](TaskHandle handle) -> QCoro::Task<bool> {
        // Waits for a load already under way before asking for a page of its own. The model may go
        // during the wait, so it is tested again afterwards.
        while (m && m->loadingEarlier())
            co_await sleep(seconds(0.02), handle);
        if (!m)
            co_return false;
        auto page = m->loadEarlier();
        const bool added = co_await std::move(page);
        co_return added;
    };
    source.watch = [m](QObject *context, std::function<void()> changed) {
        QList<QMetaObject::Connection> connections;
        if (m) {
            connections << QObject::connect(m, &SessionModel::settledRowsChanged, context, changed);
            connections << QObject::connect(m, &SessionModel::liveRowsChanged, context, changed);
        }
        return connections;
    };
    return source;
}

ChatFind::ChatFind(Source source, OpenTools *openTools, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_openTools(openTools)
{
    const auto changed = [this] { transcriptChanged(); };
    if (m_source.watch)
        m_source.watch(this, changed);
    // The ids of the open tools are an input of each search, so a change to them is followed like
    // a change of the rows.
    if (m_openTools)
        connect(m_openTools, &OpenTools::idsChanged, this, changed);
    for (auto signal : {&ChatFind::queryChanged, &ChatFind::matchesChanged, &ChatFind::currentChanged,
                        &ChatFind::searchingOlderChanged, &ChatFind::completeChanged, &ChatFind::countingChanged})
        connect(this, signal, this, &ChatFind::statusChanged);
}

ChatFind::~ChatFind()
{
    // This also ends a count that a paging task waits for; its coroutine is resumed from the event
    // loop and then sees that this object is gone.
    cancelSearching();
    if (m_refreshTask)
        m_refreshTask->cancel();
}

// ---- Observed fields ----

void ChatFind::setMatches(QList<FindMatch> matches, QSet<QString> items)
{
    // With equal matches the old lists stay and no signal goes out; the new copies are handed to
    // m_released, as replaced lists are below.
    if (matches == m_matches) {
        m_released.add(std::move(matches));
        m_released.add(std::move(items));
        return;
    }
    m_released.add(std::exchange(m_matches, std::move(matches)));
    m_released.add(std::exchange(m_matchItems, std::move(items)));
    Q_EMIT matchesChanged();
}

void ChatFind::setCurrent(std::optional<int> current)
{
    if (current == m_current)
        return;
    m_current = current;
    Q_EMIT currentChanged();
}

void ChatFind::setComplete(bool complete)
{
    if (complete == m_complete)
        return;
    m_complete = complete;
    Q_EMIT completeChanged();
}

void ChatFind::setCounting(bool counting)
{
    if (counting == m_counting)
        return;
    m_counting = counting;
    // The flag is already down here, so the waiter finds the count ended when it is resumed.
    if (!counting)
        wakeCountWaiter();
    Q_EMIT countingChanged();
}

void ChatFind::wakeCountWaiter()
{
    if (!m_countWaiter)
        return;
    // Resumed from the event loop, never inside the step that ended the count; the waiter checks
    // that this find still exists and waits again while a newer count runs.
    const std::coroutine_handle<> waiter = std::exchange(m_countWaiter, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

void ChatFind::setSearchingOlder(bool searching)
{
    if (searching == m_searchingOlder)
        return;
    m_searchingOlder = searching;
    Q_EMIT searchingOlderChanged();
}

// ---- Operations ----

void ChatFind::open(const std::optional<QString> &text)
{
    // Remembered before the flag changes: only a real opening records the reader's place and
    // resets the notes about movement, while a repeated call just asks for the focus again.
    const bool wasOpen = m_isOpen;
    if (!wasOpen) {
        m_isOpen = true;
        m_placeWhenOpened = placeNow();
        m_showedMatch = false;
        readerMovedSinceOpen = false;
        landedAt.reset();
        if (!m_watching)
            m_watching = true;
        Q_EMIT isOpenChanged();
    }
    ++m_focusRequest;
    Q_EMIT focusRequestChanged();

    if (text && *text != m_query) {
        const QString old = trimmed();
        m_query = *text;
        Q_EMIT queryChanged();
        // A find that was closed searches even for the same trimmed text, because close() dropped
        // the matches. In an open one, going from "foo" to "foo " changes the stored text without
        // a new search.
        if (!wasOpen || trimmed() != old)
            queryChange(true);
        return;
    }
    // Reached with no text, or with the text the query already has: the kept query is searched
    // again on opening.
    if (!wasOpen && !trimmed().isEmpty())
        search();
}

void ChatFind::setQuery(const QString &text, bool now)
{
    if (text == m_query)
        return;
    const QString old = trimmed();
    m_query = text;
    Q_EMIT queryChanged();
    // Only a change of the trimmed text matters to the results. `now` skips the delay that long
    // chats otherwise get.
    if (trimmed() != old)
        queryChange(now);
}

void ChatFind::cancelSearching()
{
    if (m_searchTask) {
        m_searchTask->cancel();
        m_searchTask.reset();
    }
    if (m_pagingTask) {
        m_pagingTask->cancel();
        m_pagingTask.reset();
    }
    // Makes the task's generation outdated, so that when it winds up later it does not clear the
    // searching flag of a newer one.
    ++m_pagings;
    setSearchingOlder(false);
    stopRun();
}

void ChatFind::clearResults()
{
    setMatches({});
    setCurrent(std::nullopt);
    setComplete(!m_source.hasEarlier());
    updateHighlight();
}

void ChatFind::queryChange(bool now)
{
    // Work for the old query stops first, even when the find is closed or the new query is blank.
    cancelSearching();
    if (!m_isOpen)
        return;
    if (trimmed().isEmpty()) {
        clearResults();
        return;
    }
    // Only long chats wait before searching. Each further change cancels the timer through
    // cancelSearching(), so one search follows the last change within the delay.
    if (!now && m_source.rows().size() > longChat) {
        QPointer<ChatFind> self(this);
        Clock &clock = Clock::current();
        m_searchTask = ClockTimer(clock, clock.schedule(debounce, [self] {
            if (!self)
                return;
            self->m_searchTask.reset();
            self->search();
        }));
        return;
    }
    search();
}

void ChatFind::search()
{
    QElapsedTimer started;
    started.start();
    const QString query = trimmed();
    if (query.isEmpty()) {
        clearResults();
        return;
    }
    stopRun();
    const QList<TranscriptRow> rows = m_source.rows();
    setComplete(!m_source.hasEarlier());
    // The old index goes at once, while the old matches stay until the first slice, so they can be
    // replaced directly by new ones.
    setCurrent(std::nullopt);
    // The search starts at the row in sight (the first row with its id); without one, or when it
    // is not among the rows, at the newest end.
    std::optional<qsizetype> from;
    if (const auto inSight = rowInSight()) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].id() == *inSight) {
                from = i;
                break;
            }
        }
    }
    startRun(RunKind::search, rows, from, started);
}

// ---- Searching in slices ----

void ChatFind::startRun(RunKind kind, const QList<TranscriptRow> &rows, std::optional<qsizetype> from,
                        const QElapsedTimer &started)
{
    m_run = std::make_unique<FindSearcher::Run>(m_searcher, trimmed(), rows, m_openTools ? m_openTools->ids() : QSet<QString>(),
                                                from);
    // The rows were read just now: the run's matches stand for the rows at this mark.
    m_runMark = m_source.mark ? std::optional<quint64>(m_source.mark()) : std::nullopt;
    m_runKind = kind;
    m_shownFirst.reset();
    // Slices already queued for an earlier run carry a lower number and return without doing
    // anything.
    const int generation = ++m_runs;
    setCounting(true);
    // The first slice counts the time spent on reading the rows and making the run.
    slice(generation, started);
}

void ChatFind::stopRun()
{
    // Raising the number outdates a queued slice even if no new run follows.
    ++m_runs;
    m_released.add(std::move(m_run));
    // Matches shown from here on no longer stand for counted rows until a run ends.
    m_mark.reset();
    m_pendingSteps = 0;
    m_refreshAfterRun = false;
    setCounting(false);
}

void ChatFind::slice(int generation, std::optional<QElapsedTimer> started)
{
    // A queued call can arrive after its run was stopped or replaced.
    if (generation != m_runs || !m_run)
        return;
    QElapsedTimer timer;
    timer.start();
    if (started)
        timer = *started;
    // The callback tells step() when this slice is full, from the items done and the time spent;
    // true means that the whole run is done.
    const bool done = m_run->step([this, &timer](qsizetype items) { return sliceFull(items, timer.nsecsElapsed()); });
    if (m_runKind == RunKind::search && !m_shownFirst && m_run->first()) {
        // The match to show is known: show it now, among the matches of its row; the rest are
        // counted in the slices that follow.
        m_shownFirst = m_run->first();
        QSet<QString> items;
        for (const FindMatch &match : m_run->firstRowMatches())
            items.insert(match.item);
        setMatches(m_run->firstRowMatches(), std::move(items));
        // The matches have to be set first, since select() reads the match at this index from
        // them.
        select(int(m_matches.indexOf(*m_shownFirst)));
    }
    if (done) {
        finishRun();
        return;
    }
    if (m_runKind == RunKind::search && !m_shownFirst && !m_matches.isEmpty()) {
        // The last query's matches are not shown while the new one has found none yet.
        setMatches({});
        updateHighlight();
    }
    // The next slice goes through the event loop, so that input and painting get their turn
    // between slices. The pointer covers a find destroyed before then.
    QPointer<ChatFind> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (self)
                self->slice(generation);
        },
        Qt::QueuedConnection);
}

void ChatFind::finishRun()
{
    // Taken out of m_run before anything else, because the steps and the refresh below must find
    // no run under way; otherwise they would be put off again.
    const std::unique_ptr<FindSearcher::Run> run = std::move(m_run);
    QList<FindMatch> all = run->takeMatches();
    m_counts = run->counts();
    m_mark = m_runMark;
    // Counted in the run's slices, so that following the rows later never counts every match at
    // once.
    m_released.add(std::exchange(m_itemCounts, run->takeItemCounts()));
    const bool refreshAfter = m_refreshAfterRun;
    m_refreshAfterRun = false;
    if (m_runKind == RunKind::search) {
        // The shown match keeps its place among all the matches: both change before anyone hears
        // of either, so no one reads the old index into the new list.
        const std::optional<int> current = m_shownFirst ? std::optional<int>(int(run->firstIndex().value_or(0))) : std::nullopt;
        const bool matchesDiffer = all != m_matches;
        const bool currentDiffers = current != m_current;
        if (matchesDiffer) {
            m_released.add(std::exchange(m_matches, std::move(all)));
            m_released.add(std::exchange(m_matchItems, run->items()));
        } else {
            // The same matches found again: the new copies go the way of replaced ones.
            m_released.add(std::move(all));
            m_released.add(QSet<QString>(run->items()));
        }
        m_current = current;
        if (matchesDiffer)
            Q_EMIT matchesChanged();
        if (currentDiffers)
            Q_EMIT currentChanged();
        setCounting(false);
        // Nothing was found in the loaded rows, but there is earlier history: go on there until
        // something turns up.
        if (!m_shownFirst && !m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        updateHighlight();
        // Steps asked for during the search were only counted, and are replayed now: 2 means two
        // calls of next(), -1 one call of previous(). Once a step sets off a search of older
        // history, the rest have no effect while it runs.
        const int steps = std::exchange(m_pendingSteps, 0);
        for (int i = 0; i < steps; ++i)
            next();
        for (int i = 0; i > steps; --i)
            previous();
    } else {
        // The current match stays the same match when it is still found, else its index is
        // clamped; a refresh never moves the view.
        const std::optional<FindMatch> kept = m_current ? std::optional<FindMatch>(m_matches[*m_current]) : std::nullopt;
        // Both the match and its index are read before setMatches() replaces the list that the
        // index points into.
        const std::optional<int> was = m_current;
        setMatches(std::move(all), run->items());
        setComplete(!m_source.hasEarlier());
        const int found = kept ? indexOf(m_matches, *kept) : -1;
        // If the match at index 7 is gone and 5 matches remain, the index becomes 4; with none
        // left it is cleared.
        if (found >= 0)
            setCurrent(found);
        else if (was)
            setCurrent(m_matches.isEmpty() ? std::nullopt : std::optional<int>(std::min(*was, int(m_matches.size()) - 1)));
        setCounting(false);
        updateHighlight();
    }
    // Rows that changed during the search are followed only now, when its results and steps are in
    // place.
    if (refreshAfter)
        refresh();
}

// Makes a match current and asks for it to be shown. The index must lie within m_matches. Each
// call makes a request with a new id, so choosing the same match again is still a new request.
void ChatFind::select(int index)
{
    setCurrent(index);
    m_request = Request{QUuid::createUuid(), m_matches[index]};
    m_showedMatch = true;
    landedAt.reset();
    Q_EMIT requestChanged();
    updateHighlight();
}

void ChatFind::next()
{
    if (!m_isOpen || trimmed().isEmpty() || m_searchingOlder)
        return;
    // The full list is not known during a search, so the step is noted for finishRun().
    if (m_run && m_runKind == RunKind::search) {
        ++m_pendingSteps;
        return;
    }
    if (m_matches.isEmpty()) {
        if (!m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        return;
    }
    // Without a current match, stepping forward starts at the first one.
    const int candidate = m_current ? *m_current + 1 : 0;
    if (candidate < m_matches.size())
        select(candidate);
    else if (m_complete)
        select(0);
    else
        searchOlder(Goal{GoalKind::start, {}});
}

void ChatFind::previous()
{
    if (!m_isOpen || trimmed().isEmpty() || m_searchingOlder)
        return;
    if (m_run && m_runKind == RunKind::search) {
        // Shares the counter with next(), so a step each way during a search cancel out.
        --m_pendingSteps;
        return;
    }
    if (m_matches.isEmpty()) {
        if (!m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        return;
    }
    // Without a current match, stepping back starts at the last one. From index 0 the candidate is
    // -1, which wraps to the end or looks for an older match before the present first one.
    const int candidate = m_current ? *m_current - 1 : int(m_matches.size()) - 1;
    if (candidate >= 0)
        select(candidate);
    else if (m_complete)
        select(int(m_matches.size()) - 1);
    else
        searchOlder(Goal{GoalKind::before, m_matches.first()});
}

void ChatFind::close()
{
    if (!m_isOpen)
        return;
    // Cleared first, so that a paging task still winding up sees a closed find. The query is kept
    // for the next opening.
    m_isOpen = false;
    Q_EMIT isOpenChanged();
    cancelSearching();
    setMatches({});
    setCurrent(std::nullopt);
    if (m_highlight) {
        m_released.add(std::move(m_highlight->items));
        m_highlight.reset();
        Q_EMIT highlightChanged();
    }
}

bool ChatFind::returnsOnClose(double spotOffset) const
{
    // Requires that a match was shown and the reader has not moved since. With a landing spot of
    // 100, an offset of 103 still counts as unmoved and 104 does not; without a recorded spot the
    // offset does not matter.
    return m_showedMatch && !readerMovedSinceOpen && (!landedAt || std::abs(spotOffset - *landedAt) < 4);
}

// ---- Older history ----


void ChatFind::searchOlder(Goal goal)
{
    if (m_pagingTask)
        m_pagingTask->cancel();
    // One task counts at a time: the earlier one is cancelled and its number outdated. The flag
    // set next makes next() and previous() do nothing until the task ends.
    const int generation = ++m_pagings;
    setSearchingOlder(true);
    QPointer<ChatFind> self(this);
    const QString query = trimmed();
    m_pagingTask = startTask("searching older history of a chat",
                             [self, goal, generation, query](TaskHandle handle) -> QCoro::Task<void> {
                                 if (!self)
                                     co_return;
                                 auto run = self->runOlder(goal, generation, query, handle);
                                 co_await std::move(run);
                             });
}

// Loads earlier pages one by one until the goal is reached, then selects the match the goal asks
// for. Each round loads a page, lets the event loop run, searches the new rows and waits for the
// count. The find may be destroyed at any co_await, so `self` is tested after each before a member
// is touched; closing, cancelling or changing the query ends the task without a selection.
QCoro::Task<void> ChatFind::runOlder(Goal goal, int generation, QString query, TaskHandle handle)
{
    QPointer<ChatFind> self(this);
    // Only the newest paging may lower the flag; an outdated one leaves it to its successor.
    const auto end = [self, generation] {
        if (self && self->m_pagings == generation && self->m_searchingOlder)
            self->setSearchingOlder(false);
    };
    if (!m_source.hasEarlier()) {
        finishOlder(goal);
        end();
        co_return;
    }
    for (;;) {
        if (handle.isCancelled() || !m_isOpen || trimmed() != query || query.isEmpty()) {
            end();
            co_return;
        }
        auto load = m_source.loadEarlier(handle);
        bool added = false;
        try {
            added = co_await std::move(load);
        } catch (const TaskCancelled &) {
            // A cancelled load counts as a page that added nothing; the checks below then end the
            // task.
            added = false;
        }
        if (!self)
            co_return;
        if (handle.isCancelled() || !m_isOpen || trimmed() != query) {
            end();
            co_return;
        }
        // The page was read and put in front within this turn; the new rows are searched in a
        // turn of their own, so that the two do not hold the main thread together.
        bool cancelled = false;
        try {
            co_await sleep(Duration(0), handle);
        } catch (const TaskCancelled &) {
            cancelled = true;
        }
        if (!self)
            co_return;
        if (cancelled || handle.isCancelled() || !m_isOpen || trimmed() != query) {
            end();
            co_return;
        }
        // A long transcript is searched again in slices; this task goes on once the count is
        // done (or stopped), in a turn of the event loop of its own.
        refresh();
        // A refresh done in place has finished by now and skips the loop. It is a loop because a
        // newer count may have started by the time this one resumes.
        while (m_counting) {
            co_await CountDone{this};
            if (!self)
                co_return;
        }
        if (handle.isCancelled() || !m_isOpen || trimmed() != query) {
            end();
            co_return;
        }
        // A load that added nothing also ends the search, so a page that fails to arrive does not
        // keep it going round.
        if (!added || goalReached(goal) || !m_source.hasEarlier())
            break;
    }
    finishOlder(goal);
    end();
}

// Tells whether enough history is loaded for the goal. Going to the start needs all of it, while
// `any` is content with one match.
bool ChatFind::goalReached(const Goal &goal) const
{
    switch (goal.kind) {
    case GoalKind::start:
        return !m_source.hasEarlier();
    case GoalKind::before:
        // Index 0 means that nothing older has been found yet, and -1 that the match is no longer
        // there.
        return indexOf(m_matches, goal.before) > 0;
    case GoalKind::any:
        return !m_matches.isEmpty();
    }
    return false;
}

void ChatFind::finishOlder(const Goal &goal)
{
    // The paging may have ended before the history did, so completeness is read from the source
    // again.
    setComplete(!m_source.hasEarlier());
    if (!m_matches.isEmpty()) {
        const int last = int(m_matches.size()) - 1;
        switch (goal.kind) {
        case GoalKind::start:
            select(0);
            break;
        case GoalKind::before: {
            const int at = indexOf(m_matches, goal.before);
            // Takes the match just before the old first one. If there is none, or the old one is
            // gone, this wraps to the last.
            select(at > 0 ? at - 1 : last);
            break;
        }
        case GoalKind::any:
            // The last match is the newest of those found.
            select(last);
            break;
        }
    }
    updateHighlight();
}

// ---- Following the transcript ----

void ChatFind::updateHighlight()
{
    const QString query = trimmed();
    if (m_isOpen && !query.isEmpty() && !m_matches.isEmpty()) {
        FindHighlight made{query, m_current ? std::optional<FindMatch>(m_matches[*m_current]) : std::nullopt, m_matchItems};
        // Compared as a whole, so the signal goes out only when the query, the current match or
        // the marked items differ.
        if (m_highlight != made) {
            if (m_highlight)
                m_released.add(std::move(m_highlight->items));
            m_highlight = std::move(made);
            Q_EMIT highlightChanged();
        }
    } else if (m_highlight) {
        m_released.add(std::move(m_highlight->items));
        m_highlight.reset();
        Q_EMIT highlightChanged();
    }
}

void ChatFind::transcriptChanged()
{
    // Changes are followed only while this flag is up. The first change after closing lowers it,
    // and open() raises it again.
    if (!m_watching)
        return;
    m_watching = false;
    if (!m_isOpen)
        return;
    m_watching = true;
    // Changes that arrive while the timer runs share its one refresh, so a fast stream of them
    // does not search once per change.
    if (m_refreshTask)
        return;
    QPointer<ChatFind> self(this);
    Clock &clock = Clock::current();
    m_refreshTask = ClockTimer(clock, clock.schedule(refreshDelay, [self] {
        if (!self)
            return;
        self->m_refreshTask.reset();
        self->refresh();
    }));
}

void ChatFind::refresh()
{
    if (!m_isOpen || trimmed().isEmpty())
        return;
    if (m_run && m_runKind == RunKind::search) {
        // The search under way shows its match first; the rows are searched again after it.
        m_refreshAfterRun = true;
        return;
    }
    QElapsedTimer started;
    started.start();
    // Patching needs finished results, so it is not tried while a run is going on; that run is
    // replaced by a new one over the present rows.
    if (!m_run && refreshInPlace())
        return;
    // stopRun() sets the counter to zero, so waiting steps are carried across it.
    const int steps = m_pendingSteps;
    stopRun();
    m_pendingSteps = steps;
    startRun(RunKind::refresh, m_source.rows(), std::nullopt, started);
}

// Brings the matches up to date by searching only the new front rows, the edited rows and the
// tail; the rows between keep their results. It relies on m_counts, which holds the number of
// matches of each row, to find a row's part of m_matches. False is returned before anything was
// changed, so refresh() can then start a full run.
bool ChatFind::refreshInPlace()
{
    if (!m_mark || !m_source.changesSince || !m_source.count || !m_source.at || !m_source.mark)
        return false;
    const std::optional<RowsChange> known = m_source.changesSince(*m_mark);
    if (!known)
        return false;
    const RowsChange &change = *known;
    const qsizetype before = m_counts.size();
    const qsizetype now = m_source.count();
    // The ends must lie within the old and new rows, and the part between them must be equally
    // long on both sides: 100 - 10 = 120 - 30 holds, with 90 kept rows.
    if (change.frontGone > change.tailGone || change.tailGone > before || change.frontAdded > change.tailAdded
        || change.tailAdded > now || change.tailGone - change.frontGone != change.tailAdded - change.frontAdded)
        return false;
    // Many rows to search are searched in slices, all of them.
    static constexpr qsizetype rowsInPlace = 400;
    // 50 rows at the front, 2 edited and 5 at the end make 57, few enough to search in this call.
    if (change.frontAdded + change.edited.size() + (now - change.tailAdded) > rowsInPlace)
        return false;
    for (const qsizetype row : change.edited)
        if (row < change.frontAdded || row >= change.tailAdded)
            return false;

    const QString folded = foldedForFind(trimmed());
    const QSet<QString> open = m_openTools ? m_openTools->ids() : QSet<QString>();
    // `take` and `give` keep m_itemCounts and m_matchItems in step: an item is in the set exactly
    // while it has at least one match.
    const auto take = [this](const FindMatch &match) {
        const auto it = m_itemCounts.find(match.item);
        if (it != m_itemCounts.end() && --*it == 0) {
            m_itemCounts.erase(it);
            m_matchItems.remove(match.item);
        }
    };
    const auto give = [this](const FindMatch &match) {
        if (++m_itemCounts[match.item] == 1)
            m_matchItems.insert(match.item);
    };
    const auto sum = [this](qsizetype from, qsizetype to) {
        qsizetype n = 0;
        for (qsizetype i = from; i < to; ++i)
            n += m_counts[i];
        return n;
    };
    // Copied now, because the lists are changed step by step below and the old index stops
    // pointing at this match.
    const std::optional<FindMatch> kept = m_current ? std::optional<FindMatch>(m_matches[*m_current]) : std::nullopt;
    const qsizetype keptAt = m_current.value_or(-1);
    // With counts 2, 0, 3, 1, one row gone at the front and the tail from row 3, the front holds 2
    // matches, the tail 1, and the middle ends at 5. The edited rows, then the tail, then the
    // front are replaced in that order, so that the old row numbers stay valid until the last
    // step.
    const qsizetype frontMatches = sum(0, change.frontGone);
    const qsizetype tailMatches = sum(change.tailGone, before);
    const qsizetype middleEnd = m_matches.size() - tailMatches;
    bool changed = false;
    bool middleMoved = false;

    // Rows replaced between the ends, by their place before.
    for (const qsizetype row : change.edited) {
        // Back to the old numbering, which m_counts still uses: new row 35 with 30 rows added and
        // 10 gone was row 15.
        const qsizetype was = row - change.frontAdded + change.frontGone;
        QList<FindMatch> found;
        const int count = int(m_searcher.searchRow(folded, m_source.at(row), open, found));
        const qsizetype at = sum(0, was);
        const bool same = count == m_counts[was] && std::equal(found.cbegin(), found.cend(), m_matches.cbegin() + at);
        if (same)
            continue;
        changed = true;
        // Notes when the current match can no longer be placed by a simple shift: a row's count
        // changed, or the match lies in the edited row itself.
        middleMoved = middleMoved || count != m_counts[was] || (at <= keptAt && keptAt < at + m_counts[was]);
        for (qsizetype i = at; i < at + m_counts[was]; ++i)
            take(m_matches[i]);
        m_matches.remove(at, m_counts[was]);
        m_matches.insert(at, found.size(), FindMatch{});
        for (qsizetype i = 0; i < found.size(); ++i) {
            give(found[i]);
            m_matches[at + i] = std::move(found[i]);
        }
        m_counts[was] = count;
    }
    // Worked out again, because edited rows may have changed the length of the list.
    const qsizetype shownEnd = m_matches.size() - tailMatches;

    // The rows at the end.
    QList<FindMatch> tail;
    QList<int> tailCounts;
    for (qsizetype i = change.tailAdded; i < now; ++i)
        tailCounts << int(m_searcher.searchRow(folded, m_source.at(i), open, tail));
    // The ranges are compared in length as well as content, so an unchanged tail leaves the
    // matches alone and sends no signal.
    if (!std::equal(tail.cbegin(), tail.cend(), m_matches.cbegin() + shownEnd, m_matches.cend())) {
        changed = true;
        for (qsizetype i = shownEnd; i < m_matches.size(); ++i)
            take(m_matches[i]);
        m_matches.resize(shownEnd);
        for (const FindMatch &match : std::as_const(tail))
            give(match);
        m_matches.append(tail);
    }
    // The counts are replaced even when the matches are equal, since the number of rows may
    // differ.
    m_counts.resize(change.tailGone);
    m_counts.append(tailCounts);

    // The rows at the front.
    QList<FindMatch> front;
    QList<int> frontCounts;
    for (qsizetype i = 0; i < change.frontAdded; ++i)
        frontCounts << int(m_searcher.searchRow(folded, m_source.at(i), open, front));
    if (!std::equal(front.cbegin(), front.cend(), m_matches.cbegin(), m_matches.cbegin() + frontMatches)) {
        changed = true;
        for (qsizetype i = 0; i < frontMatches; ++i)
            take(m_matches[i]);
        m_matches.remove(0, frontMatches);
        m_matches.insert(0, front.size(), FindMatch{});
        for (qsizetype i = 0; i < front.size(); ++i) {
            give(front[i]);
            m_matches[i] = std::move(front[i]);
        }
    }
    m_counts.remove(0, change.frontGone);
    m_counts.insert(0, frontCounts.size(), 0);
    std::copy(frontCounts.cbegin(), frontCounts.cend(), m_counts.begin());
    // The results now stand for the present rows, so the next refresh asks for changes from here.
    m_mark = m_source.mark();
    Q_ASSERT(m_counts.size() == now);

    // The current match stays the same match when it is still found, else its index is clamped;
    // a refresh never moves the view.
    std::optional<int> current;
    if (kept) {
        // A match between the ends keeps its place among the matches there.
        qsizetype found = -1;
        // With 2 old front matches replaced by 6, the match at 7 moves to 7 - 2 + 6 = 11.
        if (!middleMoved && keptAt >= frontMatches && keptAt < middleEnd)
            found = keptAt - frontMatches + front.size();
        // The shifted index is only trusted if the same match stands there; otherwise the whole
        // list is looked through.
        if (found < 0 || found >= m_matches.size() || !(m_matches[found] == *kept))
            found = indexOf(m_matches, *kept);
        if (found >= 0)
            current = int(found);
        else if (!m_matches.isEmpty())
            current = int(std::min(keptAt, m_matches.size() - 1));
    }
    if (changed)
        Q_EMIT matchesChanged();
    setComplete(!m_source.hasEarlier());
    setCurrent(current);
    setCounting(false);
    updateHighlight();
    return true;
}

// ---- Status ----

QString ChatFind::statusText() const
{
    if (trimmed().isEmpty())
        return QString();
    if (!m_matches.isEmpty()) {
        QString count = QString::number(m_matches.size());
        // The plus says that there may be more: 12 matches with the third current give "3 of 12+"
        // while earlier history remains, and just "12+" while the rows are still being counted.
        if (!m_complete || m_counting)
            count += QLatin1Char('+');
        // While counting, a match's number is not known yet.
        if (m_current && !m_counting)
            return QString::number(*m_current + 1) + tr(" of ") + count;
        return count;
    }
    // Stays empty while a search could still find something.
    return m_searchingOlder || m_counting ? QString() : tr("Not found");
}

bool ChatFind::canStep() const
{
    // Stepping is refused only for a blank query, or when nothing was found and neither a count
    // nor earlier history is left.
    return !trimmed().isEmpty() && !(m_matches.isEmpty() && m_complete && !m_counting);
}

std::optional<QString> ChatFind::textForFind(const QString &selection)
{
    if (selection.isEmpty())
        return std::nullopt;
    // Line feed, vertical tab, form feed, carriage return (alone or before a line feed), next
    // line, and the line and paragraph separators. A text edit's selectedText gives its
    // paragraph breaks as U+2029.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList pieces = selection.split(breaks, Qt::SkipEmptyParts);
    // Takes the first line with text in it: "\nfoo\nbar" gives "foo". A selection made only of
    // breaks has no pieces and is used as it is.
    const QString text = pieces.isEmpty() ? selection : pieces.first();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool ChatFind::openWithSelection(const QString &selection)
{
    const auto text = textForFind(selection);
    // An empty selection leaves the find as it was, and false tells the caller that nothing was
    // opened.
    if (!text)
        return false;
    open(*text);
    return true;
}
