// Letting go of large containers over later turns of the event loop.

#include "chat/window/PiecewiseRelease.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Counts the live copies of itself.
struct Counted {
    // One count shared by the whole test program, so each test sets it to 0 before it makes any
    // objects.
    static inline int live = 0;
    int value = 0;
    // The default argument lets QList<Counted>(n) fill itself with n objects.
    Counted(int v = 0) : value(v) { ++live; }
    // Declaring a copy constructor leaves the type without a move constructor, so moving a Counted
    // also copies it and raises the count.
    Counted(const Counted &other) : value(other.value) { ++live; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --live; }
    bool operator==(const Counted &) const = default;
};

size_t qHash(const Counted &c, size_t seed = 0) noexcept
{
    // The leading :: is needed. A plain qHash here would find the function above, turn the int
    // into a Counted and call itself without end.
    return ::qHash(c.value, seed);
}

// Stops after 100000 turns even if work is left, so a release that stays busy fails a check and
// does not hang the run.
void runTurnsUntilIdle(PiecewiseRelease &release)
{
    for (int i = 0; i < 100000 && !release.idle(); ++i)
        QCoreApplication::processEvents();
}

TEST(PiecewiseRelease, FreesLargeContainersOnLaterTurnsAndSmallOnesAtOnce)
{
    Counted::live = 0;
    PiecewiseRelease release;
    QList<Counted> list(100000);
    QSet<Counted> set;
    for (int i = 0; i < 50000; ++i)
        set.insert(Counted(i));
    QHash<int, Counted> hash;
    for (int i = 0; i < 30000; ++i)
        hash.insert(i, Counted(i));
    // 100000 + 50000 + 30000. The temporaries passed to insert are already gone.
    ASSERT_EQ(Counted::live, 180000);
    release.add(std::move(list));
    release.add(std::move(set));
    release.add(std::move(hash));
    EXPECT_EQ(Counted::live, 180000) << "nothing is freed inside the call that lets go";
    EXPECT_FALSE(release.idle());

    QList<Counted> small(10);
    release.add(std::move(small));
    // The ten small ones are gone, while the 180000 wait because no turn has run yet.
    EXPECT_EQ(Counted::live, 180000) << "a small container goes at once";

    runTurnsUntilIdle(release);
    EXPECT_TRUE(release.idle());
    EXPECT_EQ(Counted::live, 0);
}

TEST(PiecewiseRelease, LeavesAContainerStillHeldElsewhereWhole)
{
    Counted::live = 0;
    PiecewiseRelease release;
    QList<Counted> list;
    for (int i = 0; i < 10000; ++i)
        list.append(Counted(i));
    // Qt containers share their data on copy, so this adds no Counted; the total stays 10000 in
    // the list plus 10000 in the set.
    QList<Counted> kept = list;
    QSet<Counted> set;
    for (int i = 0; i < 10000; ++i)
        set.insert(Counted(i));
    QSet<Counted> keptSet = set;
    release.add(std::move(list));
    release.add(std::move(set));
    runTurnsUntilIdle(release);
    ASSERT_EQ(kept.size(), 10000);
    EXPECT_EQ(kept.last().value, 9999);
    EXPECT_EQ(keptSet.size(), 10000);
    EXPECT_TRUE(keptSet.contains(Counted(1234)));
    EXPECT_EQ(Counted::live, 20000) << "no copies were made";
}

TEST(PiecewiseRelease, FreesWhatIsLeftWhenItEnds)
{
    Counted::live = 0;
    {
        PiecewiseRelease release;
        release.add(QList<Counted>(50000));
        release.add(std::make_unique<Counted>(3));
        EXPECT_EQ(Counted::live, 50001);
    }
    EXPECT_EQ(Counted::live, 0);
    // No turn of a release that has ended runs later.
    QCoreApplication::processEvents();
    EXPECT_EQ(Counted::live, 0);
}

} // namespace
