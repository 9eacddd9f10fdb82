// The main of the view test programs: a temporary home, offscreen Qt Quick with the software
// renderer (unless the environment names a platform, a backend or a render loop, so that the same
// tests also run as people run the app: on a display, through the GPU, on the threaded render
// loop), the app's control style, and every QML warning recorded for the running test.

#include "ViewTest.h"

#include "core/Clock.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace view_test {
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
}

namespace {

QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    view_test::recordMessage(type, context, message);
    if (previous)
        previous(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    home.setAutoRemove(true);
    qputenv("VANTLE_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Replies are built on worker threads; what a view shows is read (or drawn) once each build
    // is done, so a view waits for every build to its end (a minute at most).
    if (qEnvironmentVariableIsEmpty("VANTLE_REPLY_BUILD_WAIT_MS"))
        qputenv("VANTLE_REPLY_BUILD_WAIT_MS", "60000");
    previous = qInstallMessageHandler(handler);

    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Tasks still asleep on the app's clock end now, and the work they leave queued runs, while
    // the app is there to finish them.
    Clock::current().abandonTimers();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Warnings outside any test (at exit) fail the program too.
    const QStringList stray = view_test::takeWarnings();
    for (const QString &warning : stray)
        std::fprintf(stderr, "QML warning outside a test: %s\n", qPrintable(warning));
    return result != 0 || !stray.isEmpty() ? 1 : 0;
}
