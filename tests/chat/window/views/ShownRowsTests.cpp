/*
 * Checks that ShownRows presents a source model's rows from a first shown index on, both when that
 * index moves and when the source changes. Small string lists serve as the source, and a change is
 * judged by the rows read straight from the list, by a mirror that follows only its signals, and
 * in the table test also by the warnings Qt's model tester logs. The list must be set up before
 * the mirror and tester attach, so that they see the change alone.
 */
#include "chat/window/views/ShownRows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Warnings from the model tester, counted while a case runs.
int shownRowsModelFaults = 0;
QtMessageHandler shownRowsPreviousHandler = nullptr;

void shownRowsCountFaults(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category can be null, so it is tested before a QByteArray is made of it. The model
    // tester logs under "qt.modeltest", which keeps unrelated warnings out of the count.
    if (type != QtDebugMsg && type != QtInfoMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
        ++shownRowsModelFaults;
    // Counted or not, the message still goes on to the handler that was there before.
    if (shownRowsPreviousHandler)
        shownRowsPreviousHandler(type, context, text);
}

// Each name holds the row's starting index, so an expected "r4" is the row that began at source
// index 4 wherever it has moved since.
QStringList shownRowsNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("r%1").arg(i);
    return names;
}

QStringList shownRowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows << model.index(i, 0).data().toString();
    return rows;
}

// The rows a view holds when it only follows the list's signals.
struct ShownRowsMirror {
    QStringList rows;
    int resets = 0;

    // Starts from the list's present rows. The connections capture this object's address, so it
    // must not be copied or moved, and the list must emit nothing after it is gone.
    explicit ShownRowsMirror(const ShownRows &list) : rows(shownRowsOf(list))
    {
        // The signal comes once the rows are in the list, so their text can be read here. Going
        // upwards puts each row straight at its final index.
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, [this, &list](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                rows.insert(i, list.index(i, 0).data().toString());
        });
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&list, &QAbstractItemModel::dataChanged, [this, &list](const QModelIndex &from, const QModelIndex &to) {
            for (int i = from.row(); i <= to.row(); ++i)
                rows[i] = list.index(i, 0).data().toString();
        });
        // A reset reloads everything and would hide missing row signals, so resets are counted for
        // the cases to check.
        QObject::connect(&list, &QAbstractItemModel::modelReset, [this, &list] {
            rows = shownRowsOf(list);
            ++resets;
        });
    }
};

// The list starts with `rows` source rows and `firstShown`, then `change` runs. `resets` says
// whether a model reset is expected, and by default it is not.
struct ShownRowsCase {
    const char *name;
    int rows;
    int firstShown;
    std::function<void(QStringListModel &, ShownRows &)> change;
    QStringList shown;
    bool resets = false;
};

} // namespace

TEST(ShownRows, FollowsTheSourceFromTheFirstShownRow)
{
    using L = QStringList;
    // The rows go in blank and are named afterwards, so the mirror needs both the insert and the
    // later data changes to end up right.
    const auto insert = [](int at, int n) {
        return [at, n](QStringListModel &source, ShownRows &) {
            source.insertRows(at, n);
            for (int i = 0; i < n; ++i)
                source.setData(source.index(at + i), QStringLiteral("n%1").arg(i));
        };
    };
    const auto remove = [](int at, int n) {
        return [at, n](QStringListModel &source, ShownRows &) { source.removeRows(at, n); };
    };
    const auto showFrom = [](int first) { return [first](QStringListModel &, ShownRows &list) { list.setFirstShown(first); }; };
    // The first shown index stays put while the source moves under it. With r0 and r1 and first
    // shown 3, inserting three rows at 1 gives r0 n0 n1 n2 r1, so index 3 on is n2 r1.
    const ShownRowsCase cases[] = {
        {"page of earlier rows in", 6, 4, showFrom(1), L{"r1", "r2", "r3", "r4", "r5"}},
        {"earlier rows out", 6, 1, showFrom(4), L{"r4", "r5"}},
        {"every row in", 6, 4, showFrom(0), shownRowsNames(6)},
        {"first shown past the end", 6, 4, showFrom(9), L{}},
        {"back from past the end", 6, 9, showFrom(5), L{"r5"}},
        {"negative first shown shows all", 3, 2, showFrom(-4), shownRowsNames(3)},
        {"insert inside", 6, 2, insert(4, 2), L{"r2", "r3", "n0", "n1", "r4", "r5"}},
        {"insert at the end", 6, 2, insert(6, 1), L{"r2", "r3", "r4", "r5", "n0"}},
        {"insert at the first shown row", 6, 2, insert(2, 2), L{"n0", "n1", "r2", "r3", "r4", "r5"}},
        // The list stays the rows from the first shown index: what was just before it comes in.
        {"insert before", 6, 3, insert(0, 2), L{"r1", "r2", "r3", "r4", "r5"}},
        {"insert across into an empty list", 2, 3, insert(1, 3), L{"n2", "r1"}},
        {"remove inside", 6, 2, remove(3, 2), L{"r2", "r5"}},
        {"remove the last", 6, 2, remove(5, 1), L{"r2", "r3", "r4"}},
        {"remove before", 6, 3, remove(0, 2), L{"r5"}},
        {"remove across the first shown row", 6, 3, remove(2, 2), L{"r5"}},
        {"remove every row", 6, 3, remove(0, 6), L{}},
        {"change inside and before", 6, 3,
         [](QStringListModel &source, ShownRows &) {
             // With first shown 3, source row 1 is outside the list, while source row 4 is list
             // row 1.
             source.setData(source.index(1), "x1");
             source.setData(source.index(4), "x4");
         },
         L{"r3", "x4", "r5"}},
        {"source reset", 6, 2,
         [](QStringListModel &source, ShownRows &) {
             source.setStringList({"a", "b", "c", "d"});
         },
         L{"c", "d"}, true},
        {"source reset shorter than the first shown row", 6, 2,
         [](QStringListModel &source, ShownRows &) { source.setStringList({"a"}); }, L{}, true},
        {"source sorted", 4, 1, [](QStringListModel &source, ShownRows &) { source.sort(0, Qt::DescendingOrder); },
         L{"r2", "r1", "r0"}, true},
    };
    // One handler serves the whole table. The loop uses only EXPECT checks, so a failed one still
    // reaches the line that puts the old handler back.
    shownRowsPreviousHandler = qInstallMessageHandler(shownRowsCountFaults);
    for (const ShownRowsCase &c : cases) {
        SCOPED_TRACE(c.name);
        shownRowsModelFaults = 0;
        QStringListModel source(shownRowsNames(c.rows));
        ShownRows list;
        list.setSourceModel(&source);
        list.setFirstShown(c.firstShown);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
        ShownRowsMirror mirror(list);
        c.change(source, list);
        EXPECT_EQ(shownRowsOf(list).join(' '), c.shown.join(' '));
        EXPECT_EQ(mirror.rows.join(' '), c.shown.join(' '));
        EXPECT_EQ(mirror.resets > 0, c.resets);
        EXPECT_EQ(shownRowsModelFaults, 0);
    }
    qInstallMessageHandler(shownRowsPreviousHandler);
}

// The chat view tells the first shown row of the session's new rows before its row list takes
// them in; the list ends up the same whichever it hears first.
TEST(ShownRows, EndsTheSameWhicheverItHearsFirst)
{
    for (const bool firstShownFirst : {true, false}) {
        SCOPED_TRACE(firstShownFirst ? "first shown row first" : "rows first");
        QStringListModel source(shownRowsNames(6));
        ShownRows list;
        list.setSourceModel(&source);
        list.setFirstShown(4);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
        ShownRowsMirror mirror(list);
        QSignalSpy shownChanged(&list, &ShownRows::firstShownChanged);
        // A page of three earlier rows arrives; the same rows stay shown, from index 7.
        const auto addEarlier = [&] { source.insertRows(0, 3); };
        // Six rows become nine, moving r4 from 4 to 7. Index first, the list is empty until the
        // insert brings in r4 and r5; rows first, it shows r1 to r5 until the index drops three.
        if (firstShownFirst) {
            list.setFirstShown(7);
            addEarlier();
        } else {
            addEarlier();
            list.setFirstShown(7);
        }
        EXPECT_EQ(shownRowsOf(list).join(' '), "r4 r5");
        EXPECT_EQ(mirror.rows.join(' '), "r4 r5");
        EXPECT_EQ(mirror.resets, 0);
        // The spy starts after the index was set to 4, so the one signal is the move to 7;
        // inserting source rows must add none.
        EXPECT_EQ(shownChanged.count(), 1);
        EXPECT_EQ(list.firstShown(), 7);
    }
}

TEST(ShownRows, GivesTheSourceRoleNamesAndNoRowsWithoutASource)
{
    ShownRows list;
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.indexOf("r1"), -1);
    // An index set while there is no source is kept, so the five rows given later show from r3.
    list.setFirstShown(3);
    EXPECT_EQ(list.rowCount(), 0);
    QStringListModel source(shownRowsNames(5));
    list.setSourceModel(&source);
    EXPECT_EQ(shownRowsOf(list).join(' '), "r3 r4");
    EXPECT_EQ(list.roleNames(), source.roleNames());
    // Only a chat's row list knows row ids.
    EXPECT_EQ(list.indexOf("r3"), -1);
}
