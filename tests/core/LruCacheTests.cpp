#include "core/LruCache.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(LruCache, CountLimitEvictsTheLeastRecentlyUsed)
{
    LruCache<QString, int> cache(3, 0);
    cache.insert(QStringLiteral("a"), 1);
    cache.insert(QStringLiteral("b"), 2);
    cache.insert(QStringLiteral("c"), 3);
    ASSERT_NE(cache.find(QStringLiteral("a")), nullptr); // a is now the most recent
    cache.insert(QStringLiteral("d"), 4);
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_EQ(cache.keys(), (QList<QString>{QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(cache.value(QStringLiteral("c")), 3);
    EXPECT_EQ(cache.value(QStringLiteral("b")), std::nullopt);
    // contains() does not touch the order.
    EXPECT_TRUE(cache.contains(QStringLiteral("d")));
    EXPECT_EQ(cache.keys().first(), QStringLiteral("c"));
}

TEST(LruCache, ByteLimitEvictsUntilTheBytesFit)
{
    LruCache<int, QByteArray> cache(0, 100);
    cache.insert(1, QByteArray(40, 'x'), 40);
    cache.insert(2, QByteArray(40, 'y'), 40);
    cache.insert(3, QByteArray(30, 'z'), 30); // 110 bytes: 1 goes
    EXPECT_EQ(cache.keys(), (QList<int>{3, 2}));
    EXPECT_EQ(cache.bytes(), 70);
    cache.insert(4, QByteArray(), 100); // all of it: everything else goes
    EXPECT_EQ(cache.keys(), QList<int>{4});
    EXPECT_EQ(cache.bytes(), 100);
    // Larger than the limit: not kept, and an older entry of the key is gone too.
    cache.insert(4, QByteArray(), 101);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(LruCache, ReplacingRemovingAndChangingLimits)
{
    LruCache<int, int> cache(10, 50);
    cache.insert(1, 10, 20);
    cache.insert(2, 20, 20);
    cache.insert(1, 11, 5); // replaces, and counts its new size
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.bytes(), 25);
    EXPECT_EQ(cache.keys(), (QList<int>{1, 2}));
    EXPECT_TRUE(cache.remove(2));
    EXPECT_FALSE(cache.remove(2));
    EXPECT_EQ(cache.bytes(), 5);
    for (int i = 10; i < 20; ++i)
        cache.insert(i, i, 1);
    EXPECT_EQ(cache.count(), 10); // 1 went with the count limit
    cache.setCountLimit(4);
    EXPECT_EQ(cache.keys(), (QList<int>{19, 18, 17, 16}));
    cache.setByteLimit(2);
    EXPECT_EQ(cache.keys(), (QList<int>{19, 18}));
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

} // namespace
