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

#include <grp.h>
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
        for (int i = 0; i < 1500 && !QFile::exists(socketPath); ++i)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(socketPath));
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(30000));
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
            if (!client.waitForReadyRead(30000))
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
    plan.hops = {
        TunnelPlan::Hop{.id = QUuid::createUuid(), .host = QStringLiteral("a.example\nb"), .user = QStringLiteral("me")}};
    EXPECT_EQ(ask(TunnelMessage{TunnelMessage::Work{TunnelWork{plan, {}}}}.data()).lastError,
              QStringLiteral("The route has a hop with an unusable host."));
    EXPECT_EQ(ask(R"({"start":{"work":{"served":[]}}})").lastError,
              QStringLiteral("Nothing for the tunnel to do. Turn it or a forward on in Vantle."));

    // A line with an id has its report come back with that id.
    client.write("{\"status\":{},\"id\":7}\n");
    client.flush();
    ASSERT_TRUE(client.canReadLine() || client.waitForReadyRead(30000));
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value(u"id").toInt(), 7);

    // A line past the limit ends the connection; the helper keeps serving others.
    client.write(QByteArray(2 << 20, 'x'));
    client.flush();
    EXPECT_TRUE(client.state() == QLocalSocket::UnconnectedState || client.waitForDisconnected(5000));
    QLocalSocket again;
    again.connectToServer(socketPath);
    ASSERT_TRUE(again.waitForConnected(30000));
    client.abort();

    // A stop line is answered, then the helper ends and takes its socket with it.
    again.write("{\"stop\":\"done\"}\n");
    ASSERT_TRUE(again.waitForReadyRead(30000));
    EXPECT_TRUE(helper.waitForFinished(30000));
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
        if (!stranger.waitForConnected(30000))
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
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socketPath));
}

// Runs `program --help` as the throwaway account 65534 and gives its exit code and error output.
std::pair<int, QByteArray> runAsStranger(const QString &program)
{
    int out[2];
    if (pipe(out) != 0)
        return {-1, {}};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 2);
        ::close(out[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const QByteArray path = QFile::encodeName(program);
        execl(path.constData(), "vantle-tunnel", "--help", static_cast<char *>(nullptr));
        _exit(4);
    }
    ::close(out[1]);
    QByteArray error;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        error.append(buffer, int(n));
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, error};
}

TEST(TunnelProgramOwner, RunsOnlyForThePersonWhoInstalledIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to install a copy and run it as another user";
    QTemporaryDir dir;
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // Installed as the installer does it: root's, for the group 65534, with its owner file.
    const QString program = dir.filePath(QStringLiteral("vantle-tunnel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTLE_TUNNEL_PATH), program));
    ASSERT_EQ(chown(QFile::encodeName(program).constData(), 0, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(program).constData(), 0750), 0);
    const bool capable = QProcess::execute(QStringLiteral("setcap"), {QStringLiteral("cap_net_admin+ep"), program}) == 0;
    const auto markFor = [&](const QByteArray &owner, mode_t mode) {
        const QByteArray path = QFile::encodeName(program + QStringLiteral(".owner"));
        unlink(path.constData());
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(owner + '\n');
        file.close();
        chmod(path.constData(), mode);
    };

    struct Case {
        const char *what;
        QByteArray owner;
        mode_t mode;
        int code;
        const char *says;
    };
    const Case cases[] = {
        {"installed for another user", "1234", 0644, 77, "installed for user 1234"},
        {"an owner file anyone may write", "65534", 0666, 77, "does not say who installed"},
        {"an owner file that holds no id", "65534x", 0644, 77, "does not say who installed"},
        {"installed for this user", "65534", 0644, 0, ""},
    };
    for (const auto &c : cases) {
        markFor(c.owner, c.mode);
        const auto [code, error] = runAsStranger(program);
        EXPECT_EQ(code, c.code) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << c.what << ": " << error.toStdString();
    }

    // Its owner file gone, a copy that holds the capability runs for nobody but root.
    unlink(QFile::encodeName(program + QStringLiteral(".owner")).constData());
    if (capable) {
        EXPECT_EQ(runAsStranger(program).first, 77);
    }
}

} // namespace
} // namespace tunnel_test
