// How the access screens word where key lines go and how they show fingerprints.

#include "servers/access/AccessTexts.h"

#include <gtest/gtest.h>

namespace {

// Three values steer the text: a user adds "deploy's " in front, a known platform gives one place,
// and an unknown platform gives both.
TEST(AccessTexts, WhereKeyLinesGo)
{
    // Names no user, so the same text is expected with the user "deploy" on Windows and inside the
    // brackets of both unknown-platform cases.
    const QString windows = QStringLiteral("%USERPROFILE%\\.ssh\\authorized_keys, or for an administrator account "
                                           "C:\\ProgramData\\ssh\\administrators_authorized_keys (readable only by "
                                           "Administrators and SYSTEM: set with icacls)");
    // An empty `user` drops the owner from the text. An empty `windows` means the platform isn't
    // known, which differs from false.
    struct Case {
        std::optional<QString> user;
        std::optional<bool> windows;
        QString place;
    };
    const Case cases[] = {
        {QStringLiteral("deploy"), false, QStringLiteral("deploy's ~/.ssh/authorized_keys")},
        {std::nullopt, false, QStringLiteral("~/.ssh/authorized_keys")},
        {QStringLiteral("deploy"), true, windows},
        {QStringLiteral("deploy"), std::nullopt, QStringLiteral("deploy's ~/.ssh/authorized_keys (on Windows, ") + windows + ")"},
        {std::nullopt, std::nullopt, QStringLiteral("~/.ssh/authorized_keys (on Windows, ") + windows + ")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(authorizedKeysPlace(c.user, c.windows), c.place) << c.place.toStdString();
}

TEST(AccessTexts, ShortFingerprints)
{
    // Lengths count what follows "SHA256:". Up to twelve characters stay whole; from thirteen on,
    // the first six and last four remain, so abcdefghijklm becomes abcdef…jklm. "short" is left
    // alone and gets no prefix either.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("SHA256:abcdefghijkl"), QStringLiteral("SHA256:abcdefghijkl")}, // 12: whole
        {QStringLiteral("SHA256:abcdefghijklm"), QStringLiteral("SHA256:abcdef…jklm")}, // 13: shortened
        {QStringLiteral("SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"), QStringLiteral("SHA256:uNiVzt…tD2s")},
        {QStringLiteral("abcdefghijklmnop"), QStringLiteral("SHA256:abcdef…mnop")}, // no prefix: one is given
        {QStringLiteral("short"), QStringLiteral("short")},
    };
    for (const auto &[given, shown] : cases)
        EXPECT_EQ(shortFingerprint(given), shown) << given.toStdString();
}

} // namespace
