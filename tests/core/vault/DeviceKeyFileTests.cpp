// This device's key in its key file, the person's choice where no keyring answers: private modes,
// a form SSH reads, and a device key that comes from the file without asking the keyring.

#include "TestSupport.h"

#include "core/keys/DeviceKeyFile.h"
#include "core/keys/HardwareSigner.h"
#include "core/vault/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class DeviceKeyFileTest : public ::testing::Test {
protected:
    // No keyring: every call to it fails as a locked one would.
    MemorySecretStore store;
    ScopedSecretStore scoped{store};

    void SetUp() override { store.setUnavailable(true); }
    void TearDown() override { QDir(QFileInfo(DeviceKeyFile::path()).absolutePath()).removeRecursively(); }
};
} // namespace

TEST_F(DeviceKeyFileTest, TheKeyIsKeptPrivatelyAndComesBackWithoutTheKeyring)
{
    EXPECT_FALSE(DeviceKeyFile::exists());
    EXPECT_THROW(DeviceKey::loadOrCreate(QStringLiteral("desk")), VaultError) << "without the file it needs the keyring";

    const DeviceKey made = DeviceKeyFile::createDeviceKey(QStringLiteral("desk"));
    EXPECT_TRUE(made.created);
    EXPECT_TRUE(made.publicLine.startsWith(QStringLiteral("ecdsa-sha2-nistp256 ")));
    EXPECT_TRUE(made.publicLine.endsWith(QStringLiteral(" desk")));
    ASSERT_TRUE(DeviceKeyFile::exists());
    EXPECT_EQ(modeOf(DeviceKeyFile::path()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(DeviceKeyFile::path()).absolutePath()), mode_t(0700));
    QFile pub(DeviceKeyFile::path() + QStringLiteral(".pub"));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    EXPECT_EQ(pub.readAll().trimmed(), made.publicLine.toUtf8());
    // Nothing is left beside it from writing it.
    EXPECT_EQ(QDir(QFileInfo(DeviceKeyFile::path()).absolutePath()).entryList(QDir::Files).size(), 2);

    // The keyring is still unavailable: the key comes from the file, the same key, not made anew.
    const DeviceKey loaded = DeviceKey::loadOrCreate(QStringLiteral("desk"));
    EXPECT_FALSE(loaded.created);
    EXPECT_EQ(loaded.publicLine, made.publicLine);
    const QByteArray signature = loaded.signer->sign("payload");
    EXPECT_FALSE(signature.isEmpty());
    EXPECT_EQ(store.count(), 0) << "nothing went to the keyring";
}

TEST_F(DeviceKeyFileTest, SshReadsTheKeyFile)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        GTEST_SKIP() << "ssh-keygen is not installed";
    const DeviceKey made = DeviceKeyFile::createDeviceKey(QStringLiteral("desk"));
    QProcess process;
    process.start(keygen, {QStringLiteral("-y"), QStringLiteral("-f"), DeviceKeyFile::path()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The same public key (the comment aside).
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed().section(QLatin1Char(' '), 0, 1),
              made.publicLine.section(QLatin1Char(' '), 0, 1));
}

TEST_F(DeviceKeyFileTest, AKeyFileOthersCanReadIsNotUsed)
{
    DeviceKeyFile::createDeviceKey(QStringLiteral("desk"));
    ASSERT_EQ(::chmod(QFile::encodeName(DeviceKeyFile::path()).constData(), 0644), 0);
    try {
        DeviceKey::loadOrCreate(QStringLiteral("desk"));
        ADD_FAILURE() << "a key file others can read was used";
    } catch (const SignerError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("chmod 600"))) << error.message().toStdString();
    }
    // A file that holds no key says so, and is not replaced by a new key behind the person's back.
    ASSERT_EQ(::chmod(QFile::encodeName(DeviceKeyFile::path()).constData(), 0600), 0);
    QFile broken(DeviceKeyFile::path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a key\n");
    broken.close();
    EXPECT_THROW(DeviceKey::loadOrCreate(QStringLiteral("desk")), SignerError);
    EXPECT_TRUE(DeviceKeyFile::exists());
}
