/*
 * Pins the exact wording that the keytexts functions produce for SSH keys: fingerprints, counts,
 * chips, file names, dialog texts and import problems. Each test passes literal inputs and
 * compares the returned text, so a change of wording must be made here too. The tests share no
 * state and can run in any order. Where one rule has many edge cases, a table of inputs and
 * expected results is looped over.
 */
#include "servers/screens/keys/KeyTexts.h"

#include <gtest/gtest.h>

using namespace keytexts;

TEST(KeyTexts, ShortFingerprintKeepsShortDigestsAndAddsThePrefix)
{
    // 43 characters, the length of a SHA-256 digest in unpadded base64. Shortening keeps the first
    // six and last four around an ellipsis, and starts only at 13 characters, not counting the
    // prefix.
    const QString digest43 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG");
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {"SHA256:" + digest43, QStringLiteral("SHA256:abcdef\u2026DEFG")},
        {"SHA256:abcdefghijkl", "SHA256:abcdefghijkl"}, // 12 characters: as stored
        {"SHA256:abcdefghijklm", QStringLiteral("SHA256:abcdef\u2026jklm")},
        {"abcdefghijklm", QStringLiteral("SHA256:abcdef\u2026jklm")}, // no prefix, 13: gets one
        {"short", "short"},
        {"", ""},
    };
    // The streamed input names the failing row, since all rows share one assertion line.
    for (const auto &c : cases)
        EXPECT_EQ(shortFingerprint(c.stored), c.shown) << c.stored.toStdString();
}

TEST(KeyTexts, CountsAndHolderLines)
{
    EXPECT_EQ(serverCount(0), "on 0 servers");
    EXPECT_EQ(serverCount(1), "on 1 server");
    EXPECT_EQ(serverCount(2), "on 2 servers");
    EXPECT_EQ(holderLine({}), "Private key on none of your devices");
    EXPECT_EQ(holderLine({"This computer", "Studio"}), "Private key on This computer, Studio");
    EXPECT_EQ(renameFooter(0), "");
    EXPECT_EQ(renameFooter(1),
              "The name is the key's comment in authorized_keys. Updating it changes the line on 1 server, keeping a backup.");
    EXPECT_TRUE(renameFooter(3).contains("on 3 servers,"));
}

TEST(KeyTexts, ChipsByKindAndHolding)
{
    // Holding is decided before kind: a key that isn't held gets the same chip whatever its kind,
    // and a held generated key gets none.
    ManagedKey device;
    device.kind = ManagedKey::Kind::device;
    ManagedKey generated;
    generated.kind = ManagedKey::Kind::generated;
    EXPECT_EQ(chipText(chip(device, true)), "This device");
    EXPECT_EQ(chipText(chip(generated, true)), "");
    EXPECT_EQ(chipText(chip(generated, false)), "Not on this device");
    EXPECT_EQ(chipText(chip(device, false)), "Not on this device");
}

TEST(KeyTexts, FileNames)
{
    // Every character other than a letter or digit is replaced one for one, so path separators and
    // newlines can't reach a file name. The six characters of "../../" become six underscores or
    // six dashes. Only the exported name is lowercased; accented letters survive in both.
    const struct {
        QString name;
        QString exported;
        QString pub;
    } cases[] = {
        {"Work key", "id_work_key", "Work-key.pub"},
        {"Dev-Box 2", "id_dev_box_2", "Dev-Box-2.pub"},
        {"My key (old)", "id_my_key__old_", "My-key--old-.pub"},
        {"a/b c", "id_a_b_c", "a-b-c.pub"},
        {QStringLiteral("Café Ünï"), QStringLiteral("id_café_ünï"), QStringLiteral("Café-Ünï.pub")},
        {"../../etc\npasswd", "id_______etc_passwd", "------etc-passwd.pub"},
        {"", "id_", ".pub"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(exportFileName(c.name), c.exported) << c.name.toStdString();
        EXPECT_EQ(publicKeyFileName(c.name), c.pub) << c.name.toStdString();
    }
}

TEST(KeyTexts, DeleteDialogBySevers)
{
    const auto none = deleteDialog("Work", 0, true);
    EXPECT_EQ(none.title, "Delete Work?");
    EXPECT_EQ(none.message, "It's forgotten on all your devices, and its private key is erased from this one.");
    EXPECT_FALSE(none.offersRemoveFirst);
    // The second argument is the server count; the third adds the sentence about erasing the
    // private key here.
    EXPECT_EQ(deleteDialog("Work", 0, false).message, "It's forgotten on all your devices.");
    const auto one = deleteDialog("Work", 1, true);
    EXPECT_EQ(one.message, "1 server still let it in. Remove it from them first, or they keep doing so.");
    EXPECT_TRUE(one.offersRemoveFirst);
    EXPECT_EQ(deleteDialog("Work", 3, false).message,
              "3 servers still let it in. Remove it from them first, or they keep doing so.");
}

TEST(KeyTexts, NamesAndProblems)
{
    EXPECT_EQ(newKeyName("", "studio"), "studio key");
    // Only a truly empty name falls back to the device name; blanks don't count as empty.
    EXPECT_EQ(newKeyName("   ", "studio"), "   "); // passed on; the library trims it
    EXPECT_EQ(newKeyName("Deploy", "studio"), "Deploy");
    EXPECT_EQ(importProblem("the passphrase is wrong."), "The passphrase is wrong.");
    EXPECT_EQ(importProblem(""), "");
    EXPECT_TRUE(mentionsPassphrase("Enter its PASSPHRASE"));
    EXPECT_FALSE(mentionsPassphrase("This isn't a private key"));
    ManagedKey a;
    a.name = "Old Air";
    EXPECT_EQ(oldKeysRemovalTitle({a}), QStringLiteral("Remove \u201COld Air\u201D?"));
    // One key is named in the title, several are only counted.
    EXPECT_EQ(oldKeysRemovalTitle({a, a, a}), "Remove 3 old device keys?");
}
