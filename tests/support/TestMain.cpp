#include "TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {
QString g_home;
}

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
    return RUN_ALL_TESTS();
}
