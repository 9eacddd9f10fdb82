// Calls made at about the same time go to the server together: those of one turn of the event
// loop in one group, those made while a group is on its way in the next, each answered in its
// place, and a group that fails fails each of its calls (and none of the next group's).

#include "core/ssh/GroupedCalls.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using testing_support::drainEvents;
using testing_support::wait;

namespace {
struct Group {
    QList<int> requests;
    Promise<QList<int>> answers;
};

QCoro::Task<QList<int>> answered(Promise<QList<int>> answers)
{
    co_return co_await std::move(answers);
}
} // namespace

TEST(GroupedCalls, CallsOfOneTurnGoTogetherAndThoseMadeMeanwhileGoNext)
{
    QList<Group> groups;
    GroupedCalls<int, int> calls([&groups](QList<int> requests) {
        groups.append(Group{requests, {}});
        return answered(groups.last().answers);
    });
    std::vector<QCoro::Task<int>> first;
    for (int i = 1; i <= 5; ++i)
        first.push_back(calls.call(i));
    EXPECT_TRUE(groups.isEmpty()); // not before the event loop's next turn
    drainEvents();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].requests, (QList<int>{1, 2, 3, 4, 5}));

    // Made while the first group is on its way: the next group, once the first is answered.
    auto later = calls.call(7);
    auto alsoLater = calls.call(8);
    drainEvents();
    EXPECT_EQ(groups.size(), 1);
    groups[0].answers.fulfil(QList<int>{10, 20, 30, 40, 50});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(wait(std::move(first[size_t(i)])), (i + 1) * 10);
    drainEvents();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[1].requests, (QList<int>{7, 8}));
    // An answer short of a call fails that call alone.
    groups[1].answers.fulfil(QList<int>{70});
    EXPECT_EQ(wait(std::move(later)), 70);
    EXPECT_THROW(wait(std::move(alsoLater)), CoreError);

    // A group that fails fails each of its calls; the next group is answered.
    auto refused = calls.call(1);
    auto alongside = calls.call(2);
    drainEvents();
    ASSERT_EQ(groups.size(), 3);
    groups[2].answers.failWith(CoreError::failed(QStringLiteral("refused")));
    EXPECT_THROW(wait(std::move(refused)), CoreError);
    EXPECT_THROW(wait(std::move(alongside)), CoreError);
    auto after = calls.call(3);
    drainEvents();
    ASSERT_EQ(groups.size(), 4);
    groups[3].answers.fulfil(QList<int>{30});
    EXPECT_EQ(wait(std::move(after)), 30);
}
