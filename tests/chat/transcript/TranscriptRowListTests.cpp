// The list of a chat's rows for the views: rows keep their place by id across publications.

#include "TranscriptTestSupport.h"

#include "chat/transcript/TranscriptRowList.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TranscriptItem user(const char *id)
{
    UserMessageItem item;
    item.id = QString::fromLatin1(id);
    return item;
}

TranscriptItem reply(const char *id)
{
    return AgentMessageItem{QString::fromLatin1(id), QStringLiteral("text"), Date()};
}

TranscriptItem thought(const char *id, const char *text = "hmm")
{
    return ThoughtItem{QString::fromLatin1(id), QString::fromLatin1(text), std::nullopt, std::nullopt};
}

TranscriptRow row(TranscriptItem item)
{
    return TranscriptRow::item(std::move(item));
}

QStringList ids(const TranscriptRowList &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.data(list.index(i), TranscriptRowList::RowIdRole).toString();
    return out;
}

struct Signals {
    explicit Signals(TranscriptRowList &list)
        : inserted(&list, &QAbstractItemModel::rowsInserted), removed(&list, &QAbstractItemModel::rowsRemoved),
          changed(&list, &QAbstractItemModel::dataChanged), reset(&list, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy inserted, removed, changed, reset;
};

} // namespace

TEST(TranscriptRowList, NewRowsAreInsertedAndChangedRowsChangedInPlace)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(reply("a1"))}, {}, {}, false);
    Signals spy(list);
    // A row at the front (a history page), one at the end, and a changed reply.
    list.setRows({row(user("u0")), row(user("u1")), row(AgentMessageItem{QStringLiteral("a1"), QStringLiteral("more"), Date()}),
                  row(user("u2"))},
                 {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u0", "u1", "a1", "u2"}));
    ASSERT_EQ(spy.inserted.size(), 2);
    EXPECT_EQ(spy.inserted[0].at(1).toInt(), 0);
    EXPECT_EQ(spy.inserted[1].at(1).toInt(), 3);
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.changed[0].at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(spy.removed.size(), 0);
    EXPECT_EQ(spy.reset.size(), 0);

    // The same publication again changes nothing.
    const int changes = int(spy.changed.size());
    list.setRows({row(user("u0")), row(user("u1")), row(AgentMessageItem{QStringLiteral("a1"), QStringLiteral("more"), Date()}),
                  row(user("u2"))},
                 {}, {}, false);
    EXPECT_EQ(spy.changed.size(), changes);
}

TEST(TranscriptRowList, AnItemRowThatBecomesAStretchKeepsItsPlace)
{
    TranscriptRowList list;
    list.setRows({row(user("u1"))}, {row(thought("t1"))}, {}, true);
    Signals spy(list);
    list.setRows({row(user("u1"))}, {TranscriptRow::work(WorkStretch{{thought("t1"), thought("t2")}})}, {}, true);
    EXPECT_EQ(ids(list), (QStringList{"u1", "t1"}));
    EXPECT_EQ(spy.inserted.size(), 0);
    EXPECT_EQ(spy.removed.size(), 0);
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(list.data(list.index(1), TranscriptRowList::KindRole).toString(), QStringLiteral("work"));
    EXPECT_TRUE(list.data(list.index(1), TranscriptRowList::StretchRole).isValid());
    EXPECT_FALSE(list.data(list.index(1), TranscriptRowList::ItemRole).isValid());
}

TEST(TranscriptRowList, RowsThatGoAreRemoved)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(reply("a1")), row(user("u2")), row(reply("a2"))}, {}, {}, false);
    Signals spy(list);
    list.setRows({row(user("u1")), row(reply("a2"))}, {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a2"}));
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(spy.removed[0].at(1).toInt(), 1);
    EXPECT_EQ(spy.removed[0].at(2).toInt(), 2);
}

TEST(TranscriptRowList, LiveRowsAndTurns)
{
    TranscriptRowList list;
    const QMap<QString, QStringList> turns{{QStringLiteral("a1"), {QStringLiteral("first"), QStringLiteral("second")}}};
    list.setRows({row(user("u1")), row(reply("a0")), row(reply("a1"))}, {row(user("u2")), row(thought("t"))}, turns, true);
    const auto value = [&](int i, int role) { return list.data(list.index(i), role); };
    EXPECT_FALSE(value(1, TranscriptRowList::TurnRole).isValid());
    EXPECT_EQ(value(2, TranscriptRowList::TurnRole).toStringList(), (QStringList{"first", "second"}));
    EXPECT_FALSE(value(2, TranscriptRowList::InLiveTurnRole).toBool());
    EXPECT_TRUE(value(3, TranscriptRowList::InLiveTurnRole).toBool());
    // Only the last live row of a working chat is live.
    EXPECT_FALSE(value(3, TranscriptRowList::LiveRole).toBool());
    EXPECT_TRUE(value(4, TranscriptRowList::LiveRole).toBool());
    list.setRows({row(user("u1")), row(reply("a0")), row(reply("a1"))}, {row(user("u2")), row(thought("t"))}, turns, false);
    EXPECT_FALSE(value(4, TranscriptRowList::LiveRole).toBool());
    EXPECT_EQ(value(0, TranscriptRowList::KindRole).toString(), QStringLiteral("user"));
    EXPECT_EQ(value(4, TranscriptRowList::KindRole).toString(), QStringLiteral("thought"));
}

TEST(TranscriptRowList, RowsInAnotherOrderAreTakenAsANewList)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(user("u2"))}, {}, {}, false);
    Signals spy(list);
    list.setRows({row(user("u2")), row(user("u1"))}, {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u2", "u1"}));
    EXPECT_EQ(spy.reset.size(), 1);
}

// While a reply streams, publications share the settled rows and change only the live ones: those
// are compared after the settled rows, and a live row that takes a settled row's id still gives
// the list the model publishes.
TEST(TranscriptRowList, PublicationsThatChangeOnlyTheLiveRows)
{
    TranscriptRowList list;
    const QList<TranscriptRow> settled{row(user("u1")), row(reply("a1")), row(user("u2"))};
    list.setRows(settled, {row(thought("t1"))}, {}, true);
    Signals spy(list);

    list.setRows(settled, {row(thought("t1", "more")), row(reply("a2"))}, {}, true);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "t1", "a2"}));
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.changed[0].at(0).value<QModelIndex>().row(), 3);
    ASSERT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(spy.inserted[0].at(1).toInt(), 4);
    EXPECT_EQ(list.data(list.index(3), TranscriptRowList::LiveRole).toBool(), false);
    EXPECT_EQ(list.data(list.index(4), TranscriptRowList::LiveRole).toBool(), true);

    list.setRows(settled, {row(reply("a2"))}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "a2"}));
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(spy.removed[0].at(1).toInt(), 3);
    EXPECT_FALSE(list.data(list.index(3), TranscriptRowList::LiveRole).toBool());

    // A live row under a settled row's id: the list is made anew, as for any other reordering.
    list.setRows(settled, {row(reply("a1"))}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "a1"}));
    EXPECT_EQ(spy.reset.size(), 1);
    EXPECT_TRUE(list.data(list.index(3), TranscriptRowList::InLiveTurnRole).toBool());
}
