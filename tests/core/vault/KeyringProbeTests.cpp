// The look at the keyring and the request to unlock it, against a Secret Service played on a
// private bus from a thread of its own (the look waits for its answers), and the hold that keeps a
// refused keyring from being asked again.

#include "PrivateBus.h"
#include "TestSupport.h"

#include "core/vault/KeyringProbe.h"
#include "core/vault/KeyringState.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {
const QString collectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString promptPath = QStringLiteral("/org/freedesktop/secrets/prompt/u1");

class FakeCollection : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
    Q_PROPERTY(bool Locked MEMBER locked)
public:
    std::atomic<bool> locked = true;
};

// The unlock prompt: the person's answer is `dismiss`.
class FakePrompt : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Prompt")
public:
    FakeCollection *collection = nullptr;
    std::atomic<bool> dismiss = false;
    std::atomic<int> shown = 0;
public Q_SLOTS:
    void Prompt(const QString &)
    {
        ++shown;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!dismiss)
                    collection->locked = false;
                Q_EMIT Completed(dismiss, QDBusVariant(QVariant::fromValue(QList<QDBusObjectPath>{})));
            },
            Qt::QueuedConnection);
    }
Q_SIGNALS:
    void Completed(bool dismissed, const QDBusVariant &result);
};

class FakeSecretService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    bool hasDefault = true;
    // Unlocks without asking (a keyring unlocked by the login), else through the prompt.
    bool withoutPrompt = false;
    FakeCollection *collection = nullptr;
public Q_SLOTS:
    QDBusObjectPath ReadAlias(const QString &name)
    {
        return QDBusObjectPath(name == QLatin1String("default") && hasDefault ? collectionPath : QStringLiteral("/"));
    }
    QList<QDBusObjectPath> Unlock(const QList<QDBusObjectPath> &objects, QDBusObjectPath &prompt)
    {
        if (withoutPrompt) {
            collection->locked = false;
            prompt = QDBusObjectPath(QStringLiteral("/"));
            return objects;
        }
        prompt = QDBusObjectPath(promptPath);
        return {};
    }
};

// The keyring daemon: its objects live on a thread of their own, as a real one is another process.
class FakeKeyring {
public:
    FakeCollection collection;
    FakePrompt prompt;
    FakeSecretService service;

    explicit FakeKeyring(const PrivateBus &bus)
    {
        service.collection = &collection;
        prompt.collection = &collection;
        m_bus = bus.connect(QStringLiteral("keyring"));
        const auto flags = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
            | QDBusConnection::ExportAllSignals;
        ok = m_bus.registerObject(QStringLiteral("/org/freedesktop/secrets"), &service, flags)
            && m_bus.registerObject(collectionPath, &collection, flags) && m_bus.registerObject(promptPath, &prompt, flags)
            && m_bus.registerService(QStringLiteral("org.freedesktop.secrets"));
        // Registered first (the bus adds helpers of its own to them), then moved with those.
        m_thread.start();
        for (QObject *object :
             {static_cast<QObject *>(&collection), static_cast<QObject *>(&prompt), static_cast<QObject *>(&service)})
            object->moveToThread(&m_thread);
    }

    ~FakeKeyring()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/secrets"));
        m_bus.unregisterObject(collectionPath);
        m_bus.unregisterObject(promptPath);
        // Back to this thread, where they end.
        QThread *home = QThread::currentThread();
        for (QObject *object :
             {static_cast<QObject *>(&collection), static_cast<QObject *>(&prompt), static_cast<QObject *>(&service)})
            QMetaObject::invokeMethod(
                object, [object, home] { object->moveToThread(home); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool ok = false;

private:
    QThread m_thread;
    QDBusConnection m_bus{QString()};
};

class KeyringProbeTest : public ::testing::Test {
protected:
    PrivateBus bus;
    DesktopBuses buses;

    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        buses.session = bus.address();
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Asks to unlock and waits for the answer.
    std::optional<bool> unlock()
    {
        QObject context;
        std::optional<bool> answer;
        KeyringProbe::unlock(
            &context, [&](bool unlocked) { answer = unlocked; }, buses);
        for (int i = 0; i < 200 && !answer; ++i)
            QTest::qWait(20);
        return answer;
    }
};
} // namespace

TEST_F(KeyringProbeTest, TheLookTellsAbsentLockedAndUnlockedWithoutAskingForSecrets)
{
    using Finding = KeyringProbe::Finding;
    EXPECT_EQ(KeyringProbe::look(buses), Finding::absent) << "nobody owns the keyring's name, nor can start it";

    FakeKeyring keyring(bus);
    ASSERT_TRUE(keyring.ok);
    EXPECT_EQ(KeyringProbe::look(buses), Finding::locked);
    keyring.collection.locked = false;
    EXPECT_EQ(KeyringProbe::look(buses), Finding::unlocked);
    // Without a default keyring nothing can be told before the first call.
    keyring.service.hasDefault = false;
    EXPECT_EQ(KeyringProbe::look(buses), Finding::unknown);
    EXPECT_EQ(keyring.prompt.shown, 0) << "looking never prompts";

    // KDE keeps its secrets in its wallet, which qtkeychain asks instead.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(KeyringProbe::look(buses), Finding::unknown);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(KeyringProbeTest, UnlockingGoesThroughTheKeyringsPromptAndHearsItsAnswer)
{
    FakeKeyring keyring(bus);
    ASSERT_TRUE(keyring.ok);

    keyring.prompt.dismiss = true;
    EXPECT_EQ(unlock(), false) << "the person turned the prompt down";
    EXPECT_TRUE(keyring.collection.locked);

    keyring.prompt.dismiss = false;
    EXPECT_EQ(unlock(), true);
    EXPECT_FALSE(keyring.collection.locked);
    EXPECT_EQ(keyring.prompt.shown, 2);

    // A keyring that unlocks without a prompt says so in its reply.
    keyring.collection.locked = true;
    keyring.service.withoutPrompt = true;
    EXPECT_EQ(unlock(), true);
    EXPECT_EQ(keyring.prompt.shown, 2);
}

TEST_F(KeyringProbeTest, UnlockingWithoutAKeyringAnswersNo)
{
    EXPECT_EQ(unlock(), false);
}

TEST(KeyringHold, ARefusalHoldsCallsBackUntilTheAppTriesAgain)
{
    KeyringState &state = KeyringState::shared();
    state.reset();
    QSignalSpy changed(&state, &KeyringState::statusChanged);
    EXPECT_FALSE(state.heldBack());

    state.refused(KeyringState::Status::locked);
    EXPECT_EQ(state.status(), KeyringState::Status::locked);
    EXPECT_TRUE(state.heldBack());
    state.tryAgain();
    EXPECT_FALSE(state.heldBack());
    EXPECT_EQ(state.status(), KeyringState::Status::locked) << "the status waits for the next answer";
    state.answered();
    EXPECT_EQ(state.status(), KeyringState::Status::available);
    EXPECT_EQ(changed.count(), 2);

    // A refusal reported from another thread reaches the main thread's listeners.
    std::thread([&] { state.refused(KeyringState::Status::absent); }).join();
    EXPECT_TRUE(changed.wait(2000));
    EXPECT_EQ(state.status(), KeyringState::Status::absent);
    state.reset();
}

#include "KeyringProbeTests.moc"
