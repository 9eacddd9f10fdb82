// The rules behind the server views: the flow layout's rows, where key lines go, the login
// refusal sentence, the host key files and the tag editor's text handling.

#include "ViewTestApp.h"

#include "servers/AuthorizedKeysPlace.h"
#include "servers/views/FlowRows.h"
#include "servers/views/IdentityCheck.h"
#include "servers/views/LoginTexts.h"
#include "servers/views/TagRules.h"

#include <gtest/gtest.h>

namespace {

// Checks plain functions by comparing fixed inputs with exact results. Only the login refusal test
// needs an app, because its sentence is read from a ServerConnection. The helper here reduces each
// row to its child indices, so a whole layout compares with nested lists, while heights and total
// sizes are checked separately. The tests share no state and can run in any order.
QList<QList<int>> indices(const QList<FlowRow> &rows)
{
    QList<QList<int>> out;
    for (const auto &row : rows)
        out << row.indices;
    return out;
}

TEST(FlowRows, RowsBreakOnlyWhenTheNextChildWouldPassTheWidth)
{
    struct Case {
        const char *name;
        QList<QSizeF> sizes;
        double width;
        QList<QList<int>> rows;
        // With a limited width this is the full width offered, not the widest row: rows of 46 and
        // 50 still report 100. Unlimited, it is the row's own 90.
        QSizeF size;
    };
    const double none = FlowRows::unlimited;
    // The break is tested on both sides of the limit with spacing 5: 45 + 5 + 50 = 100 still
    // shares a row, while 46 + 5 + 50 = 101 makes two, of total height 10 + 5 + 12 = 27.
    const Case cases[] = {
        {"no children", {}, none, {}, {0, 0}},
        {"unlimited: one row", {{30, 10}, {40, 20}, {10, 5}}, none, {{0, 1, 2}}, {30 + 5 + 40 + 5 + 10, 20}},
        {"exactly the width shares a row", {{45, 10}, {50, 10}}, 100, {{0, 1}}, {100, 10}},
        {"one more point breaks", {{46, 10}, {50, 12}}, 100, {{0}, {1}}, {100, 10 + 5 + 12}},
        {"a wide child alone, the next on a new row",
         {{30, 10}, {150, 30}, {20, 10}},
         100,
         {{0}, {1}, {2}},
         {100, 10 + 5 + 30 + 5 + 10}},
    };
    for (const auto &c : cases) {
        QList<QSizeF> used;
        const auto natural = [&](int i) { return c.sizes[i]; };
        // A child given the width wraps: it takes the width and grows taller.
        const auto fitted = [&](int i, double w) { return QSizeF(std::min(c.sizes[i].width(), w + 20), c.sizes[i].height()); };
        // For the 150 wide child, fitted answers min(150, 100 + 20) = 120, still past the width.
        // It must keep a row to itself without widening the reported size.
        const auto rows = FlowRows::rows(int(c.sizes.size()), natural, fitted, c.width, 5, &used);
        EXPECT_EQ(indices(rows), c.rows) << c.name;
        EXPECT_EQ(FlowRows::size(rows, c.width, 5), c.size) << c.name;
    }
    // The size measured again with the width is the one used for wrapping and placing.
    QList<QSizeF> used;
    // The first child shrinks from 300 to 100, which fills the row: 100 + 5 + 10 = 115 sends the
    // second child to the next one.
    const auto rows = FlowRows::rows(
        2, [](int i) { return i == 0 ? QSizeF(300, 10) : QSizeF(10, 10); }, [](int, double w) { return QSizeF(w, 40); }, 100, 5,
        &used);
    EXPECT_EQ(used[0], QSizeF(100, 40));
    EXPECT_EQ(indices(rows), (QList<QList<int>>{{0}, {1}}));
    // The height comes from the second measurement. The natural 10 would let the next row overlap
    // the wrapped child.
    EXPECT_EQ(rows[0].height, 40);
}

TEST(AuthorizedKeysPlace, TheWordingFollowsTheUserAndTheSystem)
{
    const QString windows = QStringLiteral(
        "%USERPROFILE%\\.ssh\\authorized_keys, or for an administrator account C:\\ProgramData\\ssh\\administrators_authorized_keys "
        "(readable only by Administrators and SYSTEM: set with icacls)");
    // Guards the expected text itself, which is joined from two pieces, against a lost space or
    // backslash.
    EXPECT_EQ(windows.size(), 179);
    EXPECT_EQ(authorizedKeysPlace(std::nullopt, false), QStringLiteral("~/.ssh/authorized_keys"));
    EXPECT_EQ(authorizedKeysPlace(QStringLiteral("ann"), false), QStringLiteral("ann's ~/.ssh/authorized_keys"));
    // On a known Windows system the user's name plays no part in the text.
    EXPECT_EQ(authorizedKeysPlace(QStringLiteral("ann"), true), windows);
    // An unknown system gets both places, the Windows one in brackets.
    EXPECT_EQ(authorizedKeysPlace(QStringLiteral("ann"), std::nullopt),
              QStringLiteral("ann's ~/.ssh/authorized_keys (on Windows, ") + windows + QStringLiteral(")"));
    // Two brackets close here: the one around the icacls hint and the one around the whole Windows
    // part.
    EXPECT_TRUE(authorizedKeysPlace(std::nullopt, std::nullopt).endsWith(QStringLiteral("icacls))")));
}

TEST(IdentityCheck, TheHostKeyFileOfAKeyType)
{
    EXPECT_EQ(IdentityCheck::hostKeyFile(QStringLiteral("ssh-ed25519")), QStringLiteral("/etc/ssh/ssh_host_ed25519_key.pub"));
    EXPECT_EQ(IdentityCheck::hostKeyFile(QStringLiteral("ecdsa-sha2-nistp256")),
              QStringLiteral("/etc/ssh/ssh_host_ecdsa_key.pub"));
    // rsa-sha2-512 names a signature algorithm used with an RSA key, so it leads to the RSA file.
    // An unknown type falls back to that file too.
    EXPECT_EQ(IdentityCheck::hostKeyFile(QStringLiteral("rsa-sha2-512")), QStringLiteral("/etc/ssh/ssh_host_rsa_key.pub"));
    EXPECT_EQ(IdentityCheck::hostKeyFile(QStringLiteral("something")), QStringLiteral("/etc/ssh/ssh_host_rsa_key.pub"));
}

TEST(LoginTexts, TheFailureAsWordedElseTheKeysWereRefused)
{
    ViewTestApp t;
    const Server s = t.add(QStringLiteral("Alpha"));
    ServerConnection &c = t.app->connection(s.id);
    EXPECT_EQ(loginRefusalText(c), QStringLiteral("Alpha didn't accept any of this computer's keys."));
    c.setState(ServerConnection::State::failed(QStringLiteral("Alpha <refused> the login.")));
    // The failure's message comes back unchanged, angle brackets included, so whoever shows it
    // must treat it as plain text.
    EXPECT_EQ(loginRefusalText(c), QStringLiteral("Alpha <refused> the login."));
    // No server is saved under this fresh id, so there is no name to put in the sentence.
    ServerConnection &orphan = t.app->connection(QUuid::createUuid());
    EXPECT_EQ(loginRefusalText(orphan), QStringLiteral("The server didn't accept any of this computer's keys."));
}

TEST(TagRules, TypedTextBecomesTags)
{
    const auto result = [](const QVariantMap &m) {
        return std::make_pair(m.value("tags").toStringList(), m.value("typed").toString());
    };
    EXPECT_EQ(result(TagRules::splitAtComma({}, QStringLiteral("web,"))), std::make_pair(QStringList{"web"}, QString()));
    EXPECT_EQ(result(TagRules::commitTyped({}, QStringLiteral("  Web  "))), std::make_pair(QStringList{"Web"}, QString()));
    // Tags are compared without regard to case. The spelling already there stays, and the typed
    // text is cleared all the same.
    EXPECT_EQ(result(TagRules::commitTyped({"web"}, QStringLiteral("WEB"))), std::make_pair(QStringList{"web"}, QString()));
    // What follows the last comma stays in the field as typed, leading space included.
    EXPECT_EQ(result(TagRules::splitAtComma({}, QStringLiteral("db, cache"))),
              std::make_pair(QStringList{"db"}, QStringLiteral(" cache")));
    EXPECT_EQ(result(TagRules::splitAtComma({}, QStringLiteral("a,b,c"))),
              std::make_pair(QStringList{"a", "b"}, QStringLiteral("c")));
    // The match ignores case and keeps the order given: "pro" finds both "production" and "Prod".
    EXPECT_EQ(TagRules::visibleSuggestions({"Web", "production", "Prod", "staging"}, {"web", "db"}, QStringLiteral("pro")),
              (QStringList{"production", "Prod"}));
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("tag%1").arg(i);
    // Empty typed text filters nothing out, so the limit of eight alone cuts the twelve.
    EXPECT_EQ(TagRules::visibleSuggestions(twelve, {}, QString()).size(), 8);
    EXPECT_EQ(TagRules::shownChips({"a", "b", "c"}), (QStringList{"a", "b"}));
    EXPECT_EQ(TagRules::moreText({"a", "b", "c"}), QStringLiteral("+1"));
    // Two tags fit as chips, so nothing is left to count.
    EXPECT_EQ(TagRules::moreText({"a", "b"}), QString());
    // The label names every tag, also the one that has no chip.
    EXPECT_EQ(TagRules::chipsLabel({"a", "b", "c"}), QStringLiteral("Tags: a, b, c"));
}

} // namespace
