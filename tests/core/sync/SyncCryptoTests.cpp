// The account's sealing: bodies bound to their item, recovery codes as people type them.

#include "core/sync/SyncCrypto.h"
#include "core/sync/SyncWire.h"
#include "core/Clock.h"
#include "core/Errors.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SyncCrypto, ASealedBodyOpensOnlyForItsItemAndKey)
{
    const QByteArray key = SyncCrypto::randomBytes(32);
    const QByteArray sealed = SyncCrypto::seal(key, "{\"a\":1}", "vantle-item\nserver\nS1");
    EXPECT_EQ(SyncCrypto::open(key, sealed, "vantle-item\nserver\nS1"), QByteArray("{\"a\":1}"));
    EXPECT_EQ(SyncCrypto::open(key, sealed, "vantle-item\nserver\nS2"), std::nullopt);
    EXPECT_EQ(SyncCrypto::open(SyncCrypto::randomBytes(32), sealed, "vantle-item\nserver\nS1"), std::nullopt);
    QByteArray altered = sealed;
    altered[30] = char(altered[30] ^ 1);
    EXPECT_EQ(SyncCrypto::open(key, altered, "vantle-item\nserver\nS1"), std::nullopt);
    EXPECT_EQ(SyncCrypto::open(key, "short", "x"), std::nullopt);
}

TEST(SyncCrypto, RecoveryCodesReadAsTyped)
{
    const QString code = SyncCrypto::newRecoveryCode();
    ASSERT_EQ(code.size(), 39);
    const auto bytes = SyncCrypto::recoveryCodeBytes(code);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 20);
    EXPECT_EQ(SyncCrypto::recoveryCodeBytes(code.toLower().remove(QLatin1Char('-'))), bytes);
    EXPECT_EQ(SyncCrypto::recoveryCodeBytes(code.left(38)), std::nullopt);
    EXPECT_EQ(SyncCrypto::recoveryCodeBytes(code + QLatin1Char('A')), std::nullopt);
    EXPECT_EQ(SyncCrypto::recoveryCodeBytes(QString(32, QLatin1Char('U'))), std::nullopt);
    // The same code gives the same keys: the service can check it, the box opens again.
    EXPECT_EQ(SyncCrypto::recoveryKeys(*bytes).authKey, SyncCrypto::recoveryKeys(*bytes).authKey);
}

TEST(SyncWire, TwoWiresOfOneDeviceNeverShareACounter)
{
    // The sync engine's account and one made for a sheet sign for the same device, often within
    // one millisecond, and keep their reserve in the same file.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("request-counter"));
    SyncWire engine(ServiceAddress{}), sheet(ServiceAddress{});
    engine.setCounterFile(file);
    sheet.setCounterFile(file);
    QSet<qint64> seen;
    qint64 lastEngine = 0, lastSheet = 0;
    for (int i = 0; i < 2000; ++i) {
        SyncWire &wire = i % 3 == 0 ? sheet : engine;
        const qint64 counter = wire.nextCounter();
        EXPECT_FALSE(seen.contains(counter)) << i;
        seen.insert(counter);
        qint64 &last = &wire == &sheet ? lastSheet : lastEngine;
        EXPECT_GT(counter, last);
        last = counter;
    }
    // After a restart the next counter is above every one given before.
    SyncWire restarted(ServiceAddress{});
    restarted.setCounterFile(file);
    EXPECT_GT(restarted.nextCounter(), std::max(lastEngine, lastSheet));
}

TEST(SyncWire, CountersStepByOneWhileTimePassesAndSheetsOpen)
{
    // The service takes a counter below the highest it saw only among the 63 just below, so
    // requests signed side by side that overtake each other on the way must be close: neither
    // the time between them nor a sheet's wire opening the counter file may make them jump.
    ScopedManualClock time;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("request-counter"));
    SyncWire engine(ServiceAddress{});
    engine.setCounterFile(file);
    qint64 last = engine.nextCounter();
    for (int round = 0; round < 3; ++round) {
        time.clock.advanceSeconds(round == 0 ? 0.002 : 3600);
        SyncWire sheet(ServiceAddress{});
        sheet.setCounterFile(file);
        const qint64 fromSheet = sheet.nextCounter();
        EXPECT_EQ(fromSheet, last + 1) << round;
        // Past the end of a reserve block too.
        for (int i = 0; i < 12000; ++i)
            last = engine.nextCounter();
        EXPECT_EQ(last, fromSheet + 12000) << round;
    }
}

TEST(SyncWire, ServiceAddresses)
{
    const QString pin = QStringLiteral("sha256:") + QString(64, QLatin1Char('a'));
    const auto pinned = ServiceAddress::parse(QStringLiteral(" https://sync.example.org:8443#") + pin);
    EXPECT_EQ(pinned.base.toString(), QStringLiteral("https://sync.example.org:8443/"));
    EXPECT_EQ(pinned.pin.size(), 32);
    EXPECT_TRUE(ServiceAddress::parse(QStringLiteral("http://127.0.0.1:9000")).pin.isEmpty());
    for (const char *bad :
         {"", "sync.example.org", "ftp://x", "http://sync.example.org", "https://x#sha256:12", "https://x#md5:aa"})
        EXPECT_THROW(ServiceAddress::parse(QString::fromLatin1(bad)), CoreError) << bad;
}
