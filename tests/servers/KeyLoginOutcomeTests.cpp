/*
 * Checks how the outcome of a login with several keys is turned into lines for the user, compared,
 * built and wrapped in a KeysRefused error. The tests share four constant keys, and the one with
 * fingerprint "FD" plays this computer's key where that fingerprint is passed in.
 */
#include "Printers.h"
#include "servers/ConnectionErrors.h"
#include "servers/KeyLoginOutcome.h"

#include <gtest/gtest.h>

namespace {
ManagedKey key(const QString &fingerprint, const QString &name)
{
    ManagedKey k;
    k.fingerprint = fingerprint;
    k.name = name;
    return k;
}
const ManagedKey device = key("FD", "Vantle on mac");
const ManagedKey work = key("FW", "Work");
const ManagedKey ci = key("FC", "CI");
const ManagedKey old = key("FO", "Old");
} // namespace

TEST(KeyLoginOutcome, DetailLines)
{
    struct Case {
        KeyLoginOutcome outcome;
        std::optional<QString> thisDevice;
        QStringList lines;
    };
    // Going by the lines expected, the lists hold refused, unusable, untried and, last, absent
    // keys; the flag stands for a refused password. "FD" becomes "This computer's key" where it
    // was refused or not tried, but keeps its name when it is absent. The text "stopped early"
    // doesn't appear in the lines.
    const std::vector<Case> cases{
        {{}, QString("FD"), {}},
        {{{device, work}, {ci}, {}, false, std::nullopt, {}},
         QString("FD"),
         {"This computer's key: refused", "Work: refused", "CI: couldn't be used on this computer"}},
        {{{device}, {}, {}, false, std::nullopt, {}}, std::nullopt, {"Vantle on mac: refused"}},
        {{{}, {}, {work, device, ci}, true, QString("stopped early"), {device, old}},
         QString("FD"),
         {"Not tried yet: Work, This computer's key, CI", "Vantle on mac: not on this computer", "Old: not on this computer",
          "Password: refused"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.outcome.detailLines(c.thisDevice), c.lines) << c.lines.join(" | ").toStdString();
}

TEST(KeyLoginOutcome, EqualityAndBuilding)
{
    KeyLoginOutcome a{{work}, {}, {}, false, std::nullopt, {}};
    auto b = a;
    // The reason for stopping counts in the comparison, and KeysRefused compares by the outcome it
    // carries.
    b.stopped = "The server closed the connection.";
    EXPECT_NE(a, b);
    EXPECT_EQ(KeysRefused(a), KeysRefused(a));
    EXPECT_NE(KeysRefused(a), KeysRefused(b));

    const auto refused = KeyLoginOutcome::allRefused({device, work}, true, {old});
    EXPECT_EQ(refused, (KeyLoginOutcome{{device, work}, {}, {}, true, std::nullopt, {old}}));
    // Checks only that there is some text, so the wording can change without breaking this test.
    EXPECT_FALSE(describeConnectionError(KeysRefused(refused)).isEmpty());
}

TEST(KeyLoginOutcome, KeysAtIndexes)
{
    const QList<ManagedKey> offered{device, work, ci};
    // The result follows the order of the indexes, not of the offered keys: 2 gives ci, 0 gives
    // device, and 9 is past the end and skipped. A repeated index gives its key twice.
    EXPECT_EQ(keysAtIndexes({2, 0, 9}, offered), (QList<ManagedKey>{ci, device}));
    EXPECT_EQ(keysAtIndexes({1, 1}, offered), (QList<ManagedKey>{work, work}));
    EXPECT_TRUE(keysAtIndexes({0}, {}).isEmpty());
}
