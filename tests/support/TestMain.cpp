#include "TestSupport.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {
QString g_home;

// After each test, the work it left queued runs (tasks resumed to end after their waits were
// broken or abandoned, objects deleted later), so that none of it leaks into the next test or
// outlives the program.
class DrainAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { drainAll(); }

public:
    static void drainAll()
    {
        testing_support::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing_support::drainEvents();
    }
};
} // namespace

namespace testing_support {
QString home()
{
    return g_home;
}

void drainEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace testing_support

int main(int argc, char **argv)
{
    // Never touch the user's real home, settings or keyring.
    QTemporaryDir home;
    home.setAutoRemove(true);
    g_home = home.path();
    qputenv("VANTLE_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
    const int result = RUN_ALL_TESTS();
    // Tasks still asleep on the app's clock end now, while the app is there to finish them.
    Clock::current().abandonTimers();
    DrainAfterEachTest::drainAll();
    return result;
}
