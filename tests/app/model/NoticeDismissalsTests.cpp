// Dismissed server notices: tied to the notice's content, kept in the settings, and merged with
// the account's table key by key.

#include "AppModelFixture.h"

#include "app/model/NoticeDismissals.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

using Kind = NoticeDismissals::Kind;
using Table = QHash<QString, QString>;

// Works on NoticeDismissals directly, with two random server ids that are not saved anywhere. The
// counter goes up with each onChange call.
class NoticeDismissalsTest : public AppModelTest {
protected:
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    int changes = 0;

    std::unique_ptr<NoticeDismissals> make()
    {
        // Instances share the fixture's settings, so a second make() starts from what the first
        // one saved, much like a restart of the app.
        auto notices = std::make_unique<NoticeDismissals>(defaults);
        // Connected after construction, so loading the settings is not counted. The counter runs
        // on across instances; tests that make several compare it before and after.
        notices->onChange = [this] { ++changes; };
        return notices;
    }
    QString key(Kind kind, const QUuid &server) const { return NoticeDismissals::key(kind, server); }
};

TEST_F(NoticeDismissalsTest, ADismissalHoldsOnlyWhileTheNoticeSaysTheSame)
{
    auto notices = make();
    EXPECT_EQ(NoticeDismissals::digest(QStringLiteral("no bubblewrap")).size(), 16);
    // The key holds server and kind but not the content. The content's digest is the value stored
    // under it, which is how a changed notice stops matching.
    EXPECT_EQ(key(Kind::sandbox, a), uuidText(a) + QStringLiteral("/sandbox"));
    notices->dismiss(Kind::sandbox, a, QStringLiteral("A"));
    EXPECT_TRUE(notices->isDismissed(Kind::sandbox, a, QStringLiteral("A")));
    EXPECT_FALSE(notices->isDismissed(Kind::sandbox, a, QStringLiteral("B")));
    EXPECT_FALSE(notices->isDismissed(Kind::sandbox, b, QStringLiteral("A"))); // the key holds the server
    EXPECT_FALSE(notices->isDismissed(Kind::linger, a, QStringLiteral("A")));

    // Dismissing again with the same content still counts as a change here.
    notices->changedHere = false;
    // Attached after the first dismissal, so it counts one signal while the onChange counter
    // stands at two.
    QSignalSpy observed(notices.get(), &NoticeDismissals::dismissedChanged);
    notices->dismiss(Kind::sandbox, a, QStringLiteral("A"));
    EXPECT_EQ(observed.count(), 1);
    EXPECT_TRUE(notices->changedHere);
    EXPECT_EQ(changes, 2);

    // Showing again a notice that is not dismissed does nothing at all.
    defaults.remove(QStringLiteral("notices.shownAgain"));
    // The stored list was removed just above, so any write made by this call would show up as the
    // setting coming back.
    notices->showAgain(Kind::linger, b);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("notices.shownAgain")));
}

TEST_F(NoticeDismissalsTest, TheSettingsKeepTheTableAndSortedKeySets)
{
    {
        // This instance is gone before the next is made, so the second one can know only what
        // reached the settings.
        auto notices = make();
        notices->dismiss(Kind::linger, b, QString());
        notices->dismiss(Kind::linger, a, QString());
        notices->dismiss(Kind::sandbox, a, QStringLiteral("x"));
        // Three entries were dismissed. Showing two again leaves linger of a in the table and puts
        // the other two keys in shownAgain.
        notices->showAgain(Kind::linger, b);
        notices->showAgain(Kind::sandbox, a);
    }
    QStringList expectedAgain{key(Kind::linger, b), key(Kind::sandbox, a)};
    // Keys begin with random server ids, so their order differs from run to run and the expected
    // list has to be sorted too.
    std::sort(expectedAgain.begin(), expectedAgain.end());
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("notices.shownAgain"))->toVariantList(), QVariant(expectedAgain).toList());
    auto notices = make();
    EXPECT_EQ(notices->dismissed(), (Table{{key(Kind::linger, a), NoticeDismissals::digest(QString())}}));
    EXPECT_TRUE(notices->changedHere);
    EXPECT_EQ(notices->shownAgain, (QSet<QString>(expectedAgain.begin(), expectedAgain.end())));

    // A table holding anything but texts reads as empty.
    defaults.setValue(QStringLiteral("notices.dismissed"), QJsonObject{{"k", "v"}, {"n", 3}});
    // One wrong value spoils the whole table: k holds a text, yet it is dropped as well because n
    // holds a number.
    EXPECT_TRUE(make()->dismissed().isEmpty());
}

TEST_F(NoticeDismissalsTest, TheMergeTakesFromThisDeviceOnlyTheKeysItChanged)
{
    const QString ka = key(Kind::sandbox, a);
    const QString kb = key(Kind::linger, b);
    const QString kc = key(Kind::linger, a);
    struct Case {
        const char *name;
        std::function<void(NoticeDismissals &)> here; // starting from {ka: old, kb: old}, adopted
        Table account;
        Table merged;
    };
    const QString old = NoticeDismissals::digest(QStringLiteral("old"));
    const QString mine = NoticeDismissals::digest(QStringLiteral("mine"));
    const QString theirs = NoticeDismissals::digest(QStringLiteral("theirs"));
    // The account's table is the base and only keys touched here are laid over it. In the fourth
    // row kb is still in the local table, but it was not touched here and the account lacks it, so
    // it stays out, while kc is added.
    const Case cases[] = {
        {"nothing changed here: the account wins, removals included", [](NoticeDismissals &) {}, Table{{kb, theirs}},
         Table{{kb, theirs}}},
        {"a dismissal here replaces the account's entry of that key",
         [&](NoticeDismissals &n) { n.dismiss(Kind::sandbox, a, QStringLiteral("mine")); }, Table{{ka, theirs}, {kb, old}},
         Table{{ka, mine}, {kb, old}}},
        {"a key shown again here goes even though the account still has it",
         [&](NoticeDismissals &n) { n.showAgain(Kind::sandbox, a); }, Table{{ka, old}, {kb, old}}, Table{{kb, old}}},
        {"another device's removal of a different key is not undone",
         [&](NoticeDismissals &n) { n.dismiss(Kind::linger, a, QString()); }, Table{{ka, old}},
         Table{{ka, old}, {kc, NoticeDismissals::digest(QString())}}},
        {"another device's change of a different key is kept", [&](NoticeDismissals &n) { n.showAgain(Kind::sandbox, a); },
         Table{{ka, old}, {kb, theirs}}, Table{{kb, theirs}}},
        {"a dismissal after showing again keeps the dismissal",
         [&](NoticeDismissals &n) {
             // The order is the point: showing again marks ka for removal, and the later dismissal
             // must cancel that mark, or the merge would drop the new entry.
             n.showAgain(Kind::sandbox, a);
             n.dismiss(Kind::sandbox, a, QStringLiteral("mine"));
         },
         Table{{ka, old}}, Table{{ka, mine}}},
    };
    for (const auto &c : cases) {
        auto notices = make();
        // Gives each row the same start, replacing whatever the previous row left in the shared
        // settings.
        notices->adoptSynced(Table{{ka, old}, {kb, old}});
        EXPECT_FALSE(notices->changedHere);
        c.here(*notices);
        // Taken after the local change and before the merge, to show that applySynced only works
        // out a result and adoptSynced is what stores it.
        const Table before = notices->dismissed();
        EXPECT_EQ(notices->applySynced(c.account), c.merged) << c.name;
        EXPECT_EQ(notices->dismissed(), before) << c.name; // the merge changes nothing
        // Adopting the result leaves nothing pending and calls nobody.
        const int calls = changes;
        notices->adoptSynced(c.merged);
        EXPECT_EQ(changes, calls) << c.name;
        EXPECT_FALSE(notices->changedHere);
        EXPECT_TRUE(notices->shownAgain.isEmpty());
        // An empty account exposes leftovers: a key still marked as changed here would turn up in
        // this result.
        EXPECT_EQ(notices->applySynced(Table{}), Table{}) << c.name;
    }
}

TEST_F(NoticeDismissalsTest, SettingsFromBeforeTheKeptKeysMergeEveryLocalEntry)
{
    const QString ka = key(Kind::sandbox, a);
    // These settings say that something changed here but not which keys. The merge then counts
    // every local entry as changed, so ka survives an empty account table that would otherwise
    // remove it.
    defaults.setValue(QStringLiteral("notices.dismissed"), QJsonObject{{ka, "d1"}});
    defaults.setBool(QStringLiteral("notices.changedHere"), true);
    auto notices = make();
    EXPECT_EQ(notices->applySynced(Table{}), (Table{{ka, QStringLiteral("d1")}}));
}

} // namespace
} // namespace app_model_test
