// The account page's and its sheets' rules: which sheet a name names, the new-password footer,
// pairing links and their failures in the person's words, and how a recovery code is shown.

#include "account/screens/AccountTexts.h"
#include "core/Errors.h"
#include "core/sync/MasterPassword.h"
#include "core/sync/PairingOffer.h"

#include <gtest/gtest.h>

namespace {

// A name is matched whole and by case, and a name that matches nothing gives an empty result
// instead of a default sheet, so a caller has to test the result before using it.
TEST(AccountScreenRules, SheetsAreNamedExactly)
{
    EXPECT_EQ(accountSheetNamed(QStringLiteral("signIn")), AccountSheet::signIn);
    EXPECT_EQ(accountSheetNamed(QStringLiteral("pairThisDevice")), AccountSheet::pairThisDevice);
    // Near misses on purpose: wrong case, an empty name, a leading space and an unknown word.
    // Trimming or folding case in the lookup would break this loop.
    for (const char *other : {"signin", "SignIn", "", " create", "delete"})
        EXPECT_FALSE(accountSheetNamed(QLatin1String(other))) << other;
    // Name and lookup must stay inverse: a sheet turned into its name and looked up again gives
    // the same sheet.
    for (AccountSheet sheet : {AccountSheet::create, AccountSheet::addDevice, AccountSheet::unlock})
        EXPECT_EQ(accountSheetNamed(accountSheetName(sheet)), sheet);
}

TEST(AccountScreenRules, TheNewPasswordFooterPutsTheProblemBeforeTheMismatch)
{
    const QString info = QStringLiteral("info");
    // Dereferencing relies on "short" being refused, since an accepted password gives an empty
    // result. Taking the text from the function keeps this test independent of its wording.
    const QString problem = *masterPasswordProblem(QStringLiteral("short"));
    const QString mismatch = QStringLiteral("The two passwords don't match.");
    struct Case {
        const char *password, *again;
        QString footer;
        bool ready;
    };
    // The info footer doesn't mean ready: with both fields empty, or only the second empty, it
    // shows while ready stays false. An empty first password isn't reported as a problem either.
    const Case cases[] = {
        {"", "", info, false},
        {"", "something long", mismatch, false},              // the second typed first
        {"correct horse", "", info, false},                   // the second not typed yet
        {"short", "other", problem, false},                   // the problem outranks the mismatch
        {"correct horse", "correct horse ", mismatch, false}, // a trailing space counts
        {"correct horse", "Correct horse", mismatch, false},  // and so does case
        {"correct horse", "correct horse", info, true},
    };
    for (const Case &c : cases) {
        const QString password = QString::fromUtf8(c.password);
        const QString again = QString::fromUtf8(c.again);
        EXPECT_EQ(newPasswordFooter(password, again, info), c.footer) << c.password << " / " << c.again;
        EXPECT_EQ(newPasswordReady(password, again), c.ready) << c.password << " / " << c.again;
    }
    // Counted as a person counts characters: nine letters outside the basic plane are nine.
    EXPECT_TRUE(masterPasswordProblem(QString::fromUtf8("𝔞𝔟𝔠𝔡𝔢𝔣𝔤𝔥𝔦")));
    // Each of these letters takes two QChars, so nine of them have a QString size of 18. Counting
    // QChars would let them pass, while counting code points refuses nine and accepts ten.
    EXPECT_FALSE(masterPasswordProblem(QString::fromUtf8("𝔞𝔟𝔠𝔡𝔢𝔣𝔤𝔥𝔦𝔧")));
}

TEST(AccountScreenRules, EmailsLoseOnlyTheSpacesAndTabsAroundThem)
{
    EXPECT_EQ(trimmedEmail(QStringLiteral(" \tAnn@Example.org\t ")), QStringLiteral("Ann@Example.org"));
    // QString::trimmed() would take the newline off too, so it can't stand in for this function.
    EXPECT_EQ(trimmedEmail(QStringLiteral("ann@example.org\n")), QStringLiteral("ann@example.org\n"));
    EXPECT_EQ(trimmedEmail(QStringLiteral("   ")), QString());
}

TEST(AccountScreenRules, PairingFailuresReadAsTheirCause)
{
    const QString usedOrExpired = QStringLiteral(
        "That code was already used or has expired. Show a new code on the other device, then scan it.");
    // The cause is found inside the message whatever its case, and the whole message is then
    // replaced. A message with neither cause keeps its words and only gains a capital, and an
    // empty one stays empty.
    EXPECT_EQ(pairingErrorText(QStringLiteral("This pairing offer was USED already.")), usedOrExpired);
    EXPECT_EQ(pairingErrorText(QStringLiteral("the offer expired")), usedOrExpired);
    EXPECT_EQ(pairingErrorText(QStringLiteral("this pairing code is for another account service.")),
              QStringLiteral("This pairing code is for another account service."));
    EXPECT_EQ(pairingErrorText(QString()), QString());

    // Continue needs the scheme as written; the check decides the rest.
    EXPECT_TRUE(looksLikePairingLink(QStringLiteral("  vantle://pair/v1/?o=1\n")));
    // The link may sit anywhere in the text, under either scheme, but case must match and "pair"
    // must follow the scheme.
    EXPECT_TRUE(looksLikePairingLink(QStringLiteral("see dornalt://pair/x")));
    EXPECT_FALSE(looksLikePairingLink(QStringLiteral("VANTLE://pair/v1/")));
    EXPECT_FALSE(looksLikePairingLink(QStringLiteral("vantle://open")));
}

TEST(AccountScreenRules, PairingLinksUseTheAppsSchemeAndReadTheEarlierOne)
{
    PairingLink link;
    link.service = ServiceAddress::parse(QStringLiteral("http://127.0.0.1:8443"));
    link.offer = QString(32, QLatin1Char('a'));
    link.boxKey = QByteArray(32, '\1');
    link.deviceKey = QByteArray(32, '\2');
    // The ampersand would end the query value if it weren't escaped, so reading the same name back
    // proves the escaping in both directions.
    link.deviceName = QStringLiteral("Ann's laptop & co");
    const QString text = link.text();
    // Fatal on failure, because the edits below cut this prefix by position and by text.
    ASSERT_TRUE(text.startsWith(QLatin1String("vantle://pair/v1/?"))) << text.toStdString();
    const auto read = PairingLink::parse(QStringLiteral(" ") + text + QStringLiteral("\n"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->deviceName, link.deviceName);
    EXPECT_EQ(read->checkCode(), link.checkCode());
    QString older = text;
    // The first six characters are "vantle"; only the scheme changes, so the older link carries
    // the same query.
    older.replace(0, 6, QStringLiteral("dornalt"));
    EXPECT_TRUE(PairingLink::parse(older));
    // Each link differs from a good one in a single part: version, host or scheme.
    // QString::replace edits in place, so each starts from a fresh copy of the text.
    for (QString other : {QString(text).replace(QLatin1String("/v1/"), QLatin1String("/v2/")),
                          QString(text).replace(QLatin1String("vantle://pair"), QLatin1String("vantle://join")),
                          QString(text).replace(QLatin1String("vantle:"), QLatin1String("vantle-pair:"))})
        EXPECT_FALSE(PairingLink::parse(other)) << other.toStdString();
    // Where parse returns an empty result, pairingCheck throws, so its callers must catch
    // CoreError.
    EXPECT_THROW(pairingCheck(QStringLiteral("vantle://pair/v1/?o=short")), CoreError);
}

TEST(AccountScreenRules, ARecoveryCodeShowsInTwoLinesOfGroups)
{
    struct Case {
        const char *code;
        QStringList lines;
        const char *spoken;
    };
    // Groups are shared between two lines, the first taking the odd one: three groups give two and
    // one. Empty groups from stray dashes vanish, yet an empty code still gives one empty line,
    // not an empty list.
    const Case cases[] = {
        {"AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH",
         {QStringLiteral("AAAA-BBBB-CCCC-DDDD"), QStringLiteral("EEEE-FFFF-GGGG-HHHH")},
         "A A A A B B B B C C C C D D D D E E E E F F F F G G G G H H H H"},
        {"AB-CD-EF", {QStringLiteral("AB-CD"), QStringLiteral("EF")}, "A B C D E F"},
        {"ABCDEF", {QStringLiteral("ABCDEF")}, "A B C D E F"},
        // A space splits groups like a dash, and is spoken.
        {"AB CD", {QStringLiteral("AB"), QStringLiteral("CD")}, "A B   C D"},
        {"-AB--CD-", {QStringLiteral("AB"), QStringLiteral("CD")}, "A B C D"},
        {"", {QString()}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(recoveryCodeLines(QString::fromUtf8(c.code)), c.lines) << c.code;
        // Characters are joined by single spaces with dashes dropped. A space in the code is
        // itself a character, so "AB CD" has three spaces between B and C.
        EXPECT_EQ(recoveryCodeSpoken(QString::fromUtf8(c.code)), QString::fromUtf8(c.spoken)) << c.code;
    }
    // Only characters outside dashes and spaces count: five groups of five make 25, and the extra
    // z below makes 26.
    EXPECT_EQ(recoveryCodeCharacters(QStringLiteral("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY")), 25);
    EXPECT_EQ(recoveryCodeCharacters(QStringLiteral(" abcde fghij-klmno pqrst uvwxy z ")), 26);
}

TEST(AccountScreenRules, TheSignOutMessageCountsTheKeysThatStay)
{
    const QString base = QStringLiteral("Its servers, API keys and passwords are removed from this computer. They stay safe "
                                        "in your account, and come back when you sign in.");
    EXPECT_EQ(signOutSummary(0), base);
    // One key needs both "key" and "stays" in the singular, while zero adds no sentence at all,
    // not even a trailing space.
    EXPECT_EQ(signOutSummary(1), base + QStringLiteral(" 1 SSH key made on this computer stays on it."));
    EXPECT_EQ(signOutSummary(5), base + QStringLiteral(" 5 SSH keys made on this computer stay on it."));
}

} // namespace
