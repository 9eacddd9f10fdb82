#include "chat/window/ChatFind.h"

#include "chat/session/SessionModel.h"
#include "chat/window/OpenTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

namespace {

bool sameMatch(const FindMatch &a, const FindMatch &b)
{
    return a.item == b.item && a.leaf == b.leaf && a.ordinal == b.ordinal;
}

int indexOf(const QList<FindMatch> &matches, const FindMatch &match)
{
    for (int i = 0; i < matches.size(); ++i)
        if (sameMatch(matches[i], match))
            return i;
    return -1;
}

} // namespace

ChatFind::Source ChatFind::Source::chat(SessionModel *model)
{
    QPointer<SessionModel> m(model);
    Source source;
    source.rows = [m] {
        if (!m)
            return QList<TranscriptRow>();
        QList<TranscriptRow> rows = m->settledRows();
        rows.append(m->liveRows());
        return rows;
    };
    source.hasEarlier = [m] { return m && m->hasEarlier(); };
    source.loadEarlier = [m](TaskHandle handle) -> QCoro::Task<bool> {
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
    if (m_openTools)
        connect(m_openTools, &OpenTools::idsChanged, this, changed);
    for (auto signal : {&ChatFind::queryChanged, &ChatFind::matchesChanged, &ChatFind::currentChanged,
                        &ChatFind::searchingOlderChanged, &ChatFind::completeChanged, &ChatFind::countingChanged})
        connect(this, signal, this, &ChatFind::statusChanged);
}

ChatFind::~ChatFind()
{
    cancelSearching();
    if (m_refreshTask)
        m_refreshTask->cancel();
}

// ---- Observed fields ----

void ChatFind::setMatches(QList<FindMatch> matches, QSet<QString> items)
{
    if (matches == m_matches)
        return;
    m_matches = std::move(matches);
    m_matchItems = std::move(items);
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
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
        if (!wasOpen || trimmed() != old)
            queryChange(true);
        return;
    }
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
    cancelSearching();
    if (!m_isOpen)
        return;
    if (trimmed().isEmpty()) {
        clearResults();
        return;
    }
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
    const QString query = trimmed();
    if (query.isEmpty()) {
        clearResults();
        return;
    }
    stopRun();
    const QList<TranscriptRow> rows = m_source.rows();
    setComplete(!m_source.hasEarlier());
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
    startRun(RunKind::search, rows, from);
}

// ---- Searching in slices ----

void ChatFind::startRun(RunKind kind, const QList<TranscriptRow> &rows, std::optional<qsizetype> from)
{
    m_run = std::make_unique<FindSearcher::Run>(m_searcher, trimmed(), rows,
                                                m_openTools ? m_openTools->ids() : QSet<QString>(), from);
    m_runKind = kind;
    m_shownFirst.reset();
    const int generation = ++m_runs;
    setCounting(true);
    slice(generation);
}

void ChatFind::stopRun()
{
    ++m_runs;
    m_run.reset();
    m_pendingSteps = 0;
    m_refreshAfterRun = false;
    setCounting(false);
}

void ChatFind::slice(int generation)
{
    if (generation != m_runs || !m_run)
        return;
    QElapsedTimer timer;
    timer.start();
    const bool done = m_run->step([this, &timer](qsizetype items) { return sliceFull(items, timer.nsecsElapsed()); });
    if (m_runKind == RunKind::search && !m_shownFirst && m_run->first()) {
        // The match to show is known: show it now, among the matches of its row; the rest are
        // counted in the slices that follow.
        m_shownFirst = m_run->first();
        QSet<QString> items;
        for (const FindMatch &match : m_run->firstRowMatches())
            items.insert(match.item);
        setMatches(m_run->firstRowMatches(), std::move(items));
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
    const std::unique_ptr<FindSearcher::Run> run = std::move(m_run);
    QList<FindMatch> all = run->takeMatches();
    const bool refreshAfter = m_refreshAfterRun;
    m_refreshAfterRun = false;
    if (m_runKind == RunKind::search) {
        // The shown match keeps its place among all the matches: both change before anyone hears
        // of either, so no one reads the old index into the new list.
        const std::optional<int> current =
            m_shownFirst ? std::optional<int>(int(run->firstIndex().value_or(0))) : std::nullopt;
        const bool matchesDiffer = all != m_matches;
        const bool currentDiffers = current != m_current;
        if (matchesDiffer) {
            m_matches = std::move(all);
            m_matchItems = run->items();
        }
        m_current = current;
        if (matchesDiffer)
            Q_EMIT matchesChanged();
        if (currentDiffers)
            Q_EMIT currentChanged();
        setCounting(false);
        if (!m_shownFirst && !m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        updateHighlight();
        const int steps = std::exchange(m_pendingSteps, 0);
        for (int i = 0; i < steps; ++i)
            next();
        for (int i = 0; i > steps; --i)
            previous();
    } else {
        // The current match stays the same match when it is still found, else its index is
        // clamped; a refresh never moves the view.
        const std::optional<FindMatch> kept = m_current ? std::optional<FindMatch>(m_matches[*m_current]) : std::nullopt;
        const std::optional<int> was = m_current;
        setMatches(std::move(all), run->items());
        setComplete(!m_source.hasEarlier());
        const int found = kept ? indexOf(m_matches, *kept) : -1;
        if (found >= 0)
            setCurrent(found);
        else if (was)
            setCurrent(m_matches.isEmpty() ? std::nullopt
                                           : std::optional<int>(std::min(*was, int(m_matches.size()) - 1)));
        setCounting(false);
        updateHighlight();
    }
    if (refreshAfter)
        refresh();
}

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
    if (m_run && m_runKind == RunKind::search) {
        ++m_pendingSteps;
        return;
    }
    if (m_matches.isEmpty()) {
        if (!m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        return;
    }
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
        --m_pendingSteps;
        return;
    }
    if (m_matches.isEmpty()) {
        if (!m_complete)
            searchOlder(Goal{GoalKind::any, {}});
        return;
    }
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
    m_isOpen = false;
    Q_EMIT isOpenChanged();
    cancelSearching();
    setMatches({});
    setCurrent(std::nullopt);
    if (m_highlight) {
        m_highlight.reset();
        Q_EMIT highlightChanged();
    }
}

bool ChatFind::returnsOnClose(double spotOffset) const
{
    return m_showedMatch && !readerMovedSinceOpen && (!landedAt || std::abs(spotOffset - *landedAt) < 4);
}

// ---- Older history ----


void ChatFind::searchOlder(Goal goal)
{
    if (m_pagingTask)
        m_pagingTask->cancel();
    const int generation = ++m_pagings;
    setSearchingOlder(true);
    QPointer<ChatFind> self(this);
    const QString query = trimmed();
    m_pagingTask = startTask("searching older history of a chat", [self, goal, generation, query](TaskHandle handle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto run = self->runOlder(goal, generation, query, handle);
        co_await std::move(run);
    });
}

QCoro::Task<void> ChatFind::runOlder(Goal goal, int generation, QString query, TaskHandle handle)
{
    QPointer<ChatFind> self(this);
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
            added = false;
        }
        if (!self)
            co_return;
        if (handle.isCancelled() || !m_isOpen || trimmed() != query) {
            end();
            co_return;
        }
        // A long transcript is searched again in slices; this task goes on once the count is
        // done (or stopped), in a turn of the event loop of its own.
        refresh();
        while (m_counting) {
            co_await CountDone{this};
            if (!self)
                co_return;
        }
        if (handle.isCancelled() || !m_isOpen || trimmed() != query) {
            end();
            co_return;
        }
        if (!added || goalReached(goal) || !m_source.hasEarlier())
            break;
    }
    finishOlder(goal);
    end();
}

bool ChatFind::goalReached(const Goal &goal) const
{
    switch (goal.kind) {
    case GoalKind::start:
        return !m_source.hasEarlier();
    case GoalKind::before:
        return indexOf(m_matches, goal.before) > 0;
    case GoalKind::any:
        return !m_matches.isEmpty();
    }
    return false;
}

void ChatFind::finishOlder(const Goal &goal)
{
    setComplete(!m_source.hasEarlier());
    if (!m_matches.isEmpty()) {
        const int last = int(m_matches.size()) - 1;
        switch (goal.kind) {
        case GoalKind::start:
            select(0);
            break;
        case GoalKind::before: {
            const int at = indexOf(m_matches, goal.before);
            select(at > 0 ? at - 1 : last);
            break;
        }
        case GoalKind::any:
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
        FindHighlight made{query, m_current ? std::optional<FindMatch>(m_matches[*m_current]) : std::nullopt,
                           m_matchItems};
        if (m_highlight != made) {
            m_highlight = std::move(made);
            Q_EMIT highlightChanged();
        }
    } else if (m_highlight) {
        m_highlight.reset();
        Q_EMIT highlightChanged();
    }
}

void ChatFind::transcriptChanged()
{
    if (!m_watching)
        return;
    m_watching = false;
    if (!m_isOpen)
        return;
    m_watching = true;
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
    const int steps = m_pendingSteps;
    stopRun();
    m_pendingSteps = steps;
    startRun(RunKind::refresh, m_source.rows(), std::nullopt);
}

// ---- Status ----

QString ChatFind::statusText() const
{
    if (trimmed().isEmpty())
        return QString();
    if (!m_matches.isEmpty()) {
        QString count = QString::number(m_matches.size());
        if (!m_complete || m_counting)
            count += QLatin1Char('+');
        // While counting, a match's number is not known yet.
        if (m_current && !m_counting)
            return QString::number(*m_current + 1) + tr(" of ") + count;
        return count;
    }
    return m_searchingOlder || m_counting ? QString() : tr("Not found");
}

bool ChatFind::canStep() const
{
    return !trimmed().isEmpty() && !(m_matches.isEmpty() && m_complete && !m_counting);
}
