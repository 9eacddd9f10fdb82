// The vantle-tunnel program over its socket: a private folder, answers to every line, refused
// work and lines, only the same user obeyed, and a clean end on a stop line or SIGTERM.

#include "core/tunnel/TunnelMessage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tunnel_test {
namespace {

class TunnelProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socketPath = dir.filePath(QStringLiteral("run/vantle/tunnel.sock"));
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTLE_HOME"), dir.filePath(QStringLiteral("home")));
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(VANTLE_TUNNEL_PATH), {QStringLiteral("--socket"), socketPath});
        ASSERT_TRUE(helper.waitForStarted());
        for (int i = 0; i < 100 && !QFile::exists(socketPath); ++i)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(socketPath));
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(2000));
    }
    void TearDown() override
    {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
    }
    // Sends one line and reads the report it is answered with.
    TunnelReport ask(const QByteArray &line)
    {
        client.write(line + '\n');
        client.flush();
        while (!client.canReadLine())
            if (!client.waitForReadyRead(5000))
                throw std::runtime_error("no answer");
        return TunnelReport::fromJson(QJsonDocument::fromJson(client.readLine()).object());
    }

    QTemporaryDir dir;
    QString socketPath;
    QProcess helper;
    QLocalSocket client;
};

TEST_F(TunnelProgramTest, AnswersEveryLineWithItsReportFromAPrivateFolder)
{
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(socketPath).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_FALSE(ask(TunnelMessage{TunnelMessage::Status{}}.data()).running);
    EXPECT_FALSE(ask("this is no message").running);

    TunnelPlan plan;
    plan.hops = {TunnelPlan::Hop{.id = QUuid::createUuid(), .host = QStringLiteral("a.example\nb"), .user = QStringLiteral("me")}};
    EXPECT_EQ(ask(TunnelMessage{TunnelMessage::Work{TunnelWork{plan, {}}}}.data()).lastError,
              QStringLiteral("The route has a hop with an unusable host."));
    EXPECT_EQ(ask(R"({"start":{"work":{"served":[]}}})").lastError,
              QStringLiteral("Nothing for the tunnel to do. Turn it or a forward on in Vantle."));

    // A line with an id has its report come back with that id.
    client.write("{\"status\":{},\"id\":7}\n");
    client.flush();
    ASSERT_TRUE(client.canReadLine() || client.waitForReadyRead(5000));
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value(u"id").toInt(), 7);

    // A line past the limit ends the connection; the helper keeps serving others.
    client.write(QByteArray(2 << 20, 'x'));
    client.flush();
    EXPECT_TRUE(client.state() == QLocalSocket::UnconnectedState || client.waitForDisconnected(5000));
    QLocalSocket again;
    again.connectToServer(socketPath);
    ASSERT_TRUE(again.waitForConnected(2000));
    client.abort();

    // A stop line is answered, then the helper ends and takes its socket with it.
    again.write("{\"stop\":\"done\"}\n");
    ASSERT_TRUE(again.waitForReadyRead(5000));
    EXPECT_TRUE(helper.waitForFinished(5000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socketPath));
}

TEST_F(TunnelProgramTest, ObeysOnlyItsOwnUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open the folder to everyone, as a careless setup might: the peer check still refuses.
    chmod(QFile::encodeName(QFileInfo(socketPath).absolutePath()).constData(), 0755);
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    chmod(QFile::encodeName(dir.filePath(QStringLiteral("run"))).constData(), 0755);
    chmod(QFile::encodeName(socketPath).constData(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        QLocalSocket stranger;
        stranger.connectToServer(socketPath);
        if (!stranger.waitForConnected(2000))
            _exit(4);
        stranger.write(TunnelMessage{TunnelMessage::Status{}}.data() + '\n');
        stranger.flush();
        // Refused: the connection closes without an answer.
        const bool answered = stranger.waitForReadyRead(2000) && stranger.canReadLine();
        _exit(answered ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered another user, 3: no such user, 4: could not connect";
    EXPECT_FALSE(ask(TunnelMessage{TunnelMessage::Status{}}.data()).running);
}

TEST_F(TunnelProgramTest, EndsCleanlyOnSigterm)
{
    helper.terminate();
    ASSERT_TRUE(helper.waitForFinished(5000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socketPath));
}

} // namespace
} // namespace tunnel_test
