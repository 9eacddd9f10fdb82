// The keyed list: a new list of entries changes only the rows that differ, matched by id.

#include "ui/KeyedList.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Entries "a1 b1 c2": id "a" with value 1, and so on.
QVariantList entries(const QString &words)
{
    QVariantList out;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(QVariantMap{{QStringLiteral("id"), word.left(1)}, {QStringLiteral("value"), word.mid(1).toInt()}});
    return out;
}

// The list's rows written as entries() reads them.
QString written(const KeyedList &list)
{
    QStringList words;
    for (int i = 0; i < list.count(); ++i)
        words << list.entry(i).value(QStringLiteral("id")).toString() + list.entry(i).value(QStringLiteral("value")).toString();
    return words.join(QLatin1Char(' '));
}

// What the list told its views, one word a change: +row, -row, ~row, reset.
QStringList recorded(KeyedList &list, const std::function<void()> &change)
{
    QStringList log;
    QObject::connect(&list, &KeyedList::rowsInserted, &list,
                     [&](const QModelIndex &, int first, int) { log << QStringLiteral("+%1").arg(first); });
    QObject::connect(&list, &KeyedList::rowsRemoved, &list,
                     [&](const QModelIndex &, int first, int) { log << QStringLiteral("-%1").arg(first); });
    QObject::connect(&list, &KeyedList::dataChanged, &list,
                     [&](const QModelIndex &from, const QModelIndex &) { log << QStringLiteral("~%1").arg(from.row()); });
    QObject::connect(&list, &KeyedList::modelReset, &list, [&] { log << QStringLiteral("reset"); });
    change();
    QObject::disconnect(&list, nullptr, &list, nullptr);
    return log;
}

TEST(KeyedList, ChangesOnlyTheRowsThatDiffer)
{
    struct Case {
        const char *before;
        const char *after;
        QStringList changes;
    };
    const QList<Case> cases{
        {"a1 b1", "a1 b1 c1", {"+2"}},             // grows at its end
        {"a1 b1 c1", "a1 b1 c2", {"~2"}},          // its tail changes
        {"a1 b1 c1", "a1 b2 c1 d1", {"~1", "+3"}}, // a change before the tail, and a new tail
        {"a1 b1 c1", "a1 c1", {"-1"}},             // a row goes
        {"a1 b1 c1", "x1 a1 b1 c1", {"+0"}},       // a row comes at the head
        {"a1 b1 c1", "b1 a1", {"-2", "reset"}},    // rows change order: the rest is made anew
        {"a1 b1 c1 d1", "a1 b1 d1 c1", {"reset"}}, // ... after the rows kept at the head
        {"a1 b1", "", {"-1", "-0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        KeyedList list;
        list.setEntries(entries(QString::fromLatin1(c.before)));
        // The new list holds equal entries that do not share their data with the list's.
        const QStringList changes = recorded(list, [&] { list.setEntries(entries(QString::fromLatin1(c.after))); });
        EXPECT_EQ(written(list), QString::fromLatin1(c.after));
        EXPECT_EQ(changes, c.changes);
    }
}

TEST(KeyedList, AGrowingListHandedOnAgainAddsOnlyItsTail)
{
    KeyedList list;
    QVariantList shown = entries(QStringLiteral("a1 b1 c1"));
    list.setEntries(shown);
    shown.append(entries(QStringLiteral("d1")));
    shown[2] = entries(QStringLiteral("c2")).first();
    EXPECT_EQ(recorded(list, [&] { list.setEntries(shown); }), (QStringList{"~2", "+3"}));
    EXPECT_EQ(written(list), QStringLiteral("a1 b1 c2 d1"));
    EXPECT_TRUE(recorded(list, [&] { list.setEntries(shown); }).isEmpty());
}

} // namespace

// Keys named as roles reach delegates one value a role (an entry without the key gives none);
// the whole entry stays readable as modelData.
TEST(KeyedList, NamedKeysAreRolesOfTheirOwn)
{
    KeyedList list;
    list.setRoles({"value", "missing"});
    list.setEntries(entries(QStringLiteral("a1 b2")));
    const QHash<int, QByteArray> names = list.roleNames();
    const int value = names.key("value"), missing = names.key("missing"), whole = names.key("modelData");
    ASSERT_NE(value, missing);
    ASSERT_NE(value, whole);
    EXPECT_EQ(list.data(list.index(1), value), QVariant(2));
    EXPECT_FALSE(list.data(list.index(1), missing).isValid());
    EXPECT_EQ(list.data(list.index(0), whole).toMap().value(QStringLiteral("id")), QVariant(QStringLiteral("a")));
    EXPECT_FALSE(list.data(list.index(0), whole + 10).isValid());
}
