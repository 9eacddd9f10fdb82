// Reading the installed helper's file capability: CAP_NET_ADMIN, permitted and effective, and
// nothing less.

#include "tunnel/HelperInstaller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tunnel_test {
namespace {

TEST(HelperInstaller, ReadsTheHelpersFileCapability)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program));
    const auto setcap = [&](const char *caps) {
        return QProcess::execute(QStringLiteral("setcap"), {QString::fromLatin1(caps), program}) == 0;
    };
    if (!setcap("cap_net_admin+ep"))
        GTEST_SKIP() << "setcap cannot give file capabilities here (needs root and a file system with them)";
    EXPECT_TRUE(HelperInstaller::hasNetAdmin(program));
    ASSERT_TRUE(setcap("cap_net_admin+p"));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program)) << "permitted but not effective";
    ASSERT_TRUE(setcap("cap_net_raw+ep"));
    EXPECT_FALSE(HelperInstaller::hasNetAdmin(program));
}

} // namespace
} // namespace tunnel_test
