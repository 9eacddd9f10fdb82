// An SSH client on this app's SSH layer and nothing else, as `ssh` is one on OpenSSH's: the whole
// program the SSH benchmark sets beside `ssh` (it finds it next to itself). It connects and logs in
// with a key as the app does (SshSession::connectWithPrivateKey), runs one command with its output
// counted and thrown away (execInto), and ends.
//   bench_ssh_client HOST PORT HOST_KEY USER KEY_FILE COMMAND EXPECTED_BYTES
// Exit status 0 when EXPECTED_BYTES came (any count when it is negative), 1 on a short read, 2
// when the key file can't be read, 3 when the connection or the command failed.
//   bench_ssh_client --start-only
// ends as soon as it has started: the program's start alone, to tell it apart from the connection.

#include "core/ssh/LibsshSession.h"
#include "core/ssh/SshIo.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The session's thread has finished before the process's cleanup at exit (libcrypto's) begins.
    const auto sessionThreadsEnded = qScopeGuard([] { SshIo::endAll(); });
    const QStringList a = app.arguments().mid(1);
    if (a.size() == 1 && a[0] == QLatin1String("--start-only"))
        return 0;
    if (a.size() != 7)
        return 2;
    const QString host = a[0], hostKey = a[2], user = a[3], keyPath = a[4], command = a[5];
    const quint16 port = quint16(a[1].toUInt());
    const qint64 expected = a[6].toLongLong();
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return 2;
    const QString key = QString::fromUtf8(keyFile.readAll());
    try {
        using testing_support::wait;
        auto session = std::dynamic_pointer_cast<LibsshSession>(
            wait(SshSession::connectWithPrivateKey(host, port, hostKey, user, key)));
        if (!session)
            return 3;
        auto received = std::make_shared<std::atomic<qint64>>(0);
        wait(session->execInto(command.toUtf8(), [received](const char *, int size) {
            *received += size;
            return true;
        }));
        wait(session->close());
        return expected < 0 || *received == expected ? 0 : 1;
    } catch (...) {
        return 3;
    }
}
