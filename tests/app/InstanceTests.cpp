// The app started twice on one profile, as two real processes: the later start brings the running
// app's window to the front and ends without touching the stores; a lock left by an app that was
// killed is taken over by the next start.

#include "TestSupport.h"

#include "core/AppPaths.h"
#include "core/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The app's program, with the test's profile (VANTLE_HOME) offscreen, telling its app log.
std::unique_ptr<QProcess> startApp(const QStringList &arguments = {})
{
    auto app = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen on the software renderer, unless the test runs on a display or a backend of its own.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!environment.contains(QStringLiteral("QT_QUICK_BACKEND")))
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vantle.app.info=true"));
    app->setProcessEnvironment(environment);
    app->setStandardOutputFile(QProcess::nullDevice());
    app->start(QStringLiteral(VANTLE_APP_PATH), arguments);
    return app;
}

bool waitUntil(const std::function<bool()> &condition, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends a process this test started, by its own handle.
void end(QProcess &app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

class AppInstances : public ::testing::Test {
protected:
    const QString folder = AppPaths::appSupport();
    SingleInstance probe{folder};

    void SetUp() override { QDir(folder).removeRecursively(); }
    // The running app has claimed the profile and listens for later starts.
    bool listening() const { return QFileInfo::exists(probe.socketPath()) && QFileInfo::exists(probe.lockPath()); }
};

} // namespace

TEST_F(AppInstances, ASecondStartRaisesTheRunningAppAndNeverRunsBesideIt)
{
    std::unique_ptr<QProcess> first = startApp();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return listening() || first->state() == QProcess::NotRunning; }));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    // It listens before its start is done, and answers once its loop runs (a slow start, as under
    // a sanitizer, takes longer than a later start waits for an answer).
    ASSERT_TRUE(waitUntil([&] { return probe.raiseRunning(1000); }));

    // What the stores hold now: the later start must leave every file as it is.
    const QString servers = folder + QStringLiteral("/servers.json");
    const QByteArray serversBefore = contents(servers);
    QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    std::unique_ptr<QProcess> second = startApp();
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second start kept running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(contents(servers), serversBefore);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), filesBefore);

    // The running app heard the second start and brought its window to the front.
    QByteArray told;
    EXPECT_TRUE(waitUntil([&] {
        first->waitForReadyRead(50);
        told += first->readAllStandardError();
        return told.contains("A later start on this profile asked for the window");
    })) << told.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // A clicked pairing link, started with the link, reaches the running app.
    std::unique_ptr<QProcess> clicked = startApp({QStringLiteral("vantle://pair/v1/?o=from-a-click")});
    ASSERT_TRUE(clicked->waitForFinished(20000)) << "the start with a link kept running";
    EXPECT_EQ(clicked->exitCode(), 0) << clicked->readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        first->waitForReadyRead(50);
        told += first->readAllStandardError();
        return told.contains("A clicked pairing link opens Add Device");
    })) << told.toStdString();
    EXPECT_EQ(contents(servers), serversBefore);

    // Killed, the first app leaves its lock behind; the next start takes it over and runs.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(probe.lockPath()));
    std::unique_ptr<QProcess> third = startApp();
    ASSERT_TRUE(third->waitForStarted(10000));
    EXPECT_FALSE(third->waitForFinished(3000)) << third->readAllStandardError().toStdString();
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_TRUE(waitUntil([&] { return listening(); }));
    end(*third);
}
