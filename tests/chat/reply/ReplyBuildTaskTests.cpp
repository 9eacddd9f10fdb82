// Replies built on worker threads for their views: the wait, results a newer request overtook,
// and a task that goes while its build runs.

#include "ReplyTestSupport.h"

#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/MarkdownCache.h"
#include "chat/reply/ReplyBuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>


namespace {

const ReplyBuilder::Style buildTaskStyle;

// Processes events until the condition holds, at most ten seconds.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

QString version(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("Paragraph %1 of the reply, with `code`.\n\n").arg(i);
    return text;
}

} // namespace

TEST(ReplyBuildTask, ABuildDoneWithinTheWaitComesBackAtOnce)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::seconds(30));
    ReplyBuildTask task;
    int built = 0;
    QObject::connect(&task, &ReplyBuildTask::built, [&built] { ++built; });
    const auto pieces = task.request(version(3), {}, buildTaskStyle);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, ReplyBuilder::pieces(version(3), {}, buildTaskStyle));
    EXPECT_FALSE(task.building());
    QCoreApplication::processEvents();
    EXPECT_EQ(built, 0);
}

// Without any wait every build comes later; of many requests made in a row only the last one's
// pieces come, once, and a build a newer request overtook is never handed on.
TEST(ReplyBuildTask, OnlyTheLatestRequestsPiecesCome)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::microseconds(0));
    ReplyBuildTask task;
    QList<QList<ReplyPiece>> built;
    QObject::connect(&task, &ReplyBuildTask::built, [&built](const QList<ReplyPiece> &pieces) { built.append(pieces); });
    QSignalSpy building(&task, &ReplyBuildTask::buildingChanged);
    for (int n = 1; n <= 40; ++n)
        EXPECT_FALSE(task.request(version(n), {}, buildTaskStyle));
    EXPECT_TRUE(task.building());
    ASSERT_TRUE(waitFor([&] { return !task.building(); }));
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(built.first(), ReplyBuilder::pieces(version(40), {}, buildTaskStyle));
    EXPECT_EQ(building.count(), 2);

    // Later deliveries of the builds before change nothing.
    ReplyBuildTask::threads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(built.size(), 1);
}

// A task that goes while its build runs is told nothing, and the build ends on its own.
TEST(ReplyBuildTask, ATaskMayGoWhileItsBuildRuns)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::microseconds(0));
    bool told = false;
    {
        ReplyBuildTask task;
        QObject::connect(&task, &ReplyBuildTask::built, [&told] { told = true; });
        task.request(version(400), {}, buildTaskStyle);
    }
    ReplyBuildTask::threads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

// A cancelled request's pieces never come, whether its build is still running or already done
// and on its way; the next request is built as usual.
TEST(ReplyBuildTask, ACancelledRequestsPiecesNeverCome)
{
    const auto budget = ReplyBuildTask::waitBudget();
    const auto restore = qScopeGuard([budget] { ReplyBuildTask::setWaitBudget(budget); });
    ReplyBuildTask::setWaitBudget(std::chrono::microseconds(0));
    ReplyBuildTask task;
    QList<QList<ReplyPiece>> built;
    QObject::connect(&task, &ReplyBuildTask::built, [&built](const QList<ReplyPiece> &pieces) { built.append(pieces); });
    for (const bool doneFirst : {false, true}) {
        built.clear();
        EXPECT_FALSE(task.request(version(300), {}, buildTaskStyle));
        if (doneFirst)
            ReplyBuildTask::threads().waitForDone(); // its delivery is posted, not yet handed
        task.cancel();
        EXPECT_FALSE(task.building());
        ReplyBuildTask::threads().waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(built.isEmpty()) << doneFirst;
    }
    EXPECT_FALSE(task.request(version(2), {}, buildTaskStyle));
    ASSERT_TRUE(waitFor([&] { return !built.isEmpty(); }));
    EXPECT_EQ(built.first(), ReplyBuilder::pieces(version(2), {}, buildTaskStyle));
}

// Replies are built on several worker threads at once (the views' builds, the file offers, a
// copy): builds of the same and of other replies, in other looks, side by side give what one
// build alone gives.
TEST(ReplyBuilder, BuildsOnSeveralThreadsAtOnceAgree)
{
    QString reply;
    for (int i = 0; i < 30; ++i)
        reply += QStringLiteral("## Section %1\n\nSee `out/report-%1.pdf` and [notes](https://example.com/%1).\n\n"
                                "- item one\n- item two\n\n```sh\nls %1\n```\n\n| a | b |\n|---|---|\n| %1 | x |\n\n")
                     .arg(i);
    ReplyBuilder::Style dark;
    dark.dark = true;
    dark.bodySize = 13;
    const ReplyBuilder::Style looks[] = {ReplyBuilder::Style(), dark};
    QList<QList<ReplyPiece>> expected[2];
    for (int l = 0; l < 2; ++l)
        for (qsizetype n = 40; n <= reply.size(); n += 97)
            expected[l].append(ReplyBuilder::pieces(reply.left(n), {}, looks[l]));
    MarkdownCache::clear();
    ReplyBuilder::clearCache();

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                qsizetype k = 0;
                for (qsizetype n = 40; n <= reply.size(); n += 97, ++k) {
                    const QList<ReplyPiece> pieces = ReplyBuilder::pieces(reply.left(n), {}, looks[t % 2]);
                    QString texts;
                    for (const ReplyPiece &piece : pieces)
                        if (const auto *text = piece.as<ReplyPiece::Text>())
                            texts += text->run.text().string();
                    if (pieces != expected[t % 2][k] || texts.isEmpty())
                        ++wrong;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
