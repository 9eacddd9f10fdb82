#include "chat/reply/ReplyBuildTask.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>


namespace {

// The worker threads of every reply build: at least two, so that one long build leaves another
// thread for the other replies.
QThreadPool &replyBuildThreads()
{
    static QThreadPool *threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("reply builds"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
        // Threads left idle end soon; a build is rare once a chat has settled.
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *threads;
}

// The wait budget and what the view's thread has spent of it within the current frame. The
// environment's VANTLE_REPLY_BUILD_WAIT_MS sets another budget (tests that read what a build made
// wait for each to its end).
struct ReplyBuildWaitBudget {
    std::chrono::microseconds budget = qEnvironmentVariableIsSet("VANTLE_REPLY_BUILD_WAIT_MS")
        ? std::chrono::microseconds(qEnvironmentVariableIntValue("VANTLE_REPLY_BUILD_WAIT_MS") * 1000LL)
        : std::chrono::microseconds(4000);
    QElapsedTimer frame;
    std::chrono::microseconds spent{0};

    std::chrono::microseconds left()
    {
        if (!frame.isValid() || frame.nsecsElapsed() > 16'000'000) {
            frame.start();
            spent = std::chrono::microseconds(0);
        }
        return std::max(std::chrono::microseconds(0), budget - spent);
    }
};

ReplyBuildWaitBudget &replyBuildWaits()
{
    static ReplyBuildWaitBudget shared;
    return shared;
}

} // namespace

struct ReplyBuildTask::State {
    QMutex mutex;
    QWaitCondition finishedOne;
    // The task; cleared under the lock when it goes, so a worker never posts to it afterwards.
    ReplyBuildTask *owner = nullptr;

    struct Request {
        quint64 number = 0;
        QString text;
        QSet<QString> cards;
        ReplyBuilder::Style style;
    };
    // The number of the latest request, and the request no worker has taken yet.
    quint64 requested = 0;
    std::optional<Request> waiting;
    bool running = false;
    // The latest build done, and the last one handed to the task.
    quint64 finished = 0;
    QList<ReplyPiece> pieces;
    quint64 handed = 0;

    // Worker thread: builds the waiting requests until none is left.
    static void work(const std::shared_ptr<State> &state)
    {
        while (true) {
            Request request;
            {
                QMutexLocker lock(&state->mutex);
                if (!state->waiting || !state->owner) {
                    state->running = false;
                    state->waiting.reset();
                    return;
                }
                request = std::move(*state->waiting);
                state->waiting.reset();
            }
            QList<ReplyPiece> pieces = ReplyBuilder::pieces(request.text, request.cards, request.style);
            QMutexLocker lock(&state->mutex);
            // A build that a newer one overtook is dropped.
            if (request.number <= state->finished)
                continue;
            state->finished = request.number;
            state->pieces = std::move(pieces);
            state->finishedOne.wakeAll();
            if (state->owner && state->finished == state->requested)
                QMetaObject::invokeMethod(state->owner, &ReplyBuildTask::deliver, Qt::QueuedConnection);
        }
    }
};

ReplyBuildTask::ReplyBuildTask(QObject *parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

ReplyBuildTask::~ReplyBuildTask()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->owner = nullptr;
    m_state->waiting.reset();
}

std::chrono::microseconds ReplyBuildTask::waitBudget()
{
    return replyBuildWaits().budget;
}

void ReplyBuildTask::setWaitBudget(std::chrono::microseconds budget)
{
    replyBuildWaits().budget = budget;
}

std::optional<QList<ReplyPiece>> ReplyBuildTask::request(const QString &text, const QSet<QString> &cards,
                                                         const ReplyBuilder::Style &style)
{
    std::shared_ptr<State> state = m_state;
    QMutexLocker lock(&state->mutex);
    const quint64 number = ++state->requested;
    state->waiting = State::Request{number, text, cards, style};
    if (!state->running) {
        state->running = true;
        replyBuildThreads().start([state] { State::work(state); });
    }
    ReplyBuildWaitBudget &budget = replyBuildWaits();
    const std::chrono::microseconds left = budget.left();
    if (left > std::chrono::microseconds(0)) {
        QElapsedTimer waited;
        waited.start();
        const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::nanoseconds>(left), Qt::PreciseTimer);
        while (state->finished < number && state->finishedOne.wait(&state->mutex, deadline)) {
        }
        budget.spent += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(waited.nsecsElapsed()));
    }
    if (state->finished < number) {
        lock.unlock();
        setBuilding(true);
        return std::nullopt;
    }
    state->handed = number;
    QList<ReplyPiece> pieces = state->pieces;
    lock.unlock();
    setBuilding(false);
    return pieces;
}

void ReplyBuildTask::cancel()
{
    {
        QMutexLocker lock(&m_state->mutex);
        // A build still running is dropped once done, as one overtaken; one done but not handed
        // over yet is never handed.
        m_state->waiting.reset();
        m_state->finished = m_state->requested;
        m_state->handed = m_state->requested;
    }
    setBuilding(false);
}

void ReplyBuildTask::deliver()
{
    QList<ReplyPiece> pieces;
    {
        QMutexLocker lock(&m_state->mutex);
        // Handed over already in the wait, or overtaken by a newer request: nothing to deliver.
        if (m_state->finished != m_state->requested || m_state->handed == m_state->finished)
            return;
        m_state->handed = m_state->finished;
        pieces = m_state->pieces;
    }
    setBuilding(false);
    Q_EMIT built(pieces);
}

void ReplyBuildTask::setBuilding(bool building)
{
    if (m_building == building)
        return;
    m_building = building;
    Q_EMIT buildingChanged();
}

QThreadPool &ReplyBuildTask::threads()
{
    return replyBuildThreads();
}
