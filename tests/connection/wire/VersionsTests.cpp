/*
 * Checks that versions are compared number by number, not as text.
 */
#include "connection/wire/Versions.h"

#include <gtest/gtest.h>

namespace {

TEST(Versions, AtLeast)
{
    struct Case {
        const char *version;
        const char *minimum;
        bool expected;
    };
    // As numbers 10 exceeds 5, so 0.10.0 passes. Missing parts count as zero, making 0.5 enough
    // for 0.5.0.
    const Case cases[] = {
        {"0.5.0", "0.5.0", true},   {"0.5", "0.5.0", true},     {"0.5.0-beta.2", "0.5.0", true}, {"0.10.0", "0.5.0", true},
        {"0.4.12", "0.5.0", false}, {"", "0.5.0", false},       {"1..2", "1.0.2", true},         {"r0.5.0", "0.5.0", true},
        {"+1.0", "1.0", true},      {"0.5.26", "0.5.25", true}, {"0.5.8", "0.5.13", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(versionAtLeast(QString::fromLatin1(c.version), QString::fromLatin1(c.minimum)), c.expected)
            << c.version << " vs " << c.minimum;
    // Empty parts are skipped, not read as zero.
    EXPECT_EQ(versionNumbers(QStringLiteral("1..2")), (QList<qint64>{1, 2}));
    EXPECT_EQ(versionNumbers(QStringLiteral("---")), QList<qint64>{});
}

} // namespace
