/*
 * Checks that comparing two segmented lists gives the same answer whether they share storage or
 * not. One list is compared with copies changed at the end, with equal lists built separately and
 * with lists that differ early or in length.
 */
#include "chat/reply/SegmentedList.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Appending one by one gives each call storage of its own.
SegmentedList<QString> numbered(int count)
{
    SegmentedList<QString> list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

TEST(SegmentedList, EqualityLooksPastSharedSegmentsOnly)
{
    // Three full segments and five more elements, so that changes at the end fall in the unfilled
    // segment.
    const qsizetype n = SegmentedList<QString>::segmentSize * 3 + 5;
    const SegmentedList<QString> list = numbered(int(n));

    // A copy grown and changed at its end shares every full segment with the list it came from.
    SegmentedList<QString> changedLast = list;
    changedLast.replaceLast(QStringLiteral("other"));
    SegmentedList<QString> grown = list;
    grown.append(QStringLiteral("more"));
    SegmentedList<QString> shrunk = grown;
    shrunk.removeLast();

    // The same elements in storage of its own, and one that differs in a full segment.
    const SegmentedList<QString> rebuilt = numbered(int(n));
    const SegmentedList<QString> fromList = SegmentedList<QString>::fromList(list.toList());
    const SegmentedList<QString> firstPart = list.first(SegmentedList<QString>::segmentSize * 2);
    QList<QString> values = list.toList();
    values[3] = QStringLiteral("changed");
    const SegmentedList<QString> changedEarly = SegmentedList<QString>::fromList(values);

    const struct {
        const char *what;
        const SegmentedList<QString> &other;
        // The table holds references, so the lists have to outlive it.
        bool equal;
    } cases[] = {
        {"a copy", list, true},
        {"the last element changed", changedLast, false},
        {"one more element", grown, false},
        {"grown and shrunk back", shrunk, true},
        {"rebuilt element by element", rebuilt, true},
        {"made from a list", fromList, true},
        {"changed in its first segment", changedEarly, false},
        {"its first part", firstPart, false},
    };
    for (const auto &c : cases) {
        // Both orders are compared, as either side may be the longer one.
        EXPECT_EQ(list == c.other, c.equal) << c.what;
        EXPECT_EQ(c.other == list, c.equal) << c.what;
    }
    EXPECT_TRUE(list.first(70) == rebuilt.first(70));
    // Lengths 70 and 69 differ, so the elements cannot matter.
    EXPECT_FALSE(list.first(70) == changedLast.first(69));
}
