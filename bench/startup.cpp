// Cold start of the app to the first frame of its main window: the app is started 10 times as a
// new process (offscreen, software renderer) with a servers.json of 50 servers and the stores of
// 500 chats (their looks, and the 20 most recent) in a temporary VANTLE_HOME; each run counts
// from the process start until the app reports the first frame swapped. Prints the median and
// the share of it taken by loading the window's QML.
//
// bench_startup [path of the vantle program]

#include "app/model/RecentChats.h"
#include "app/model/SessionSelection.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Date.h"
#include "servers/Server.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int runs = 10;
constexpr int servers = 50;
constexpr int chats = 500;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<QUuid> writeServers(const QString &home)
{
    ServerStore store(home + QStringLiteral("/Application Support/Vantle/servers.json"));
    QList<Server> list;
    for (int i = 0; i < servers; ++i) {
        Server server;
        server.name = QStringLiteral("server-%1").arg(i);
        server.host = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        server.user = QStringLiteral("dev");
        server.group = i % 3 == 0 ? QStringLiteral("Work") : QString();
        server.setTags({QStringLiteral("tag%1").arg(i % 5)});
        list.append(server);
    }
    store.setServers(list);
    store.write();
    QList<QUuid> ids;
    for (const Server &server : list)
        ids.append(server.id);
    return ids;
}

// Ten chats on each server with a look of their own; the most recent twenty in the recent list.
void writeChats(const QString &home, const QList<QUuid> &serverIDs)
{
    const QString folder = home + QStringLiteral("/Application Support/Vantle");
    ChatLookStore looks(folder + QStringLiteral("/chat-looks.json"));
    RecentChats recent(folder + QStringLiteral("/recent-chats.json"));
    for (int i = 0; i < chats; ++i) {
        const QUuid server = serverIDs[i % serverIDs.size()];
        const QString chat = QStringLiteral("chat-%1").arg(i);
        looks.setLook(ChatLook{{QStringLiteral("colour"), QStringLiteral("c%1").arg(i % 12)},
                               {QStringLiteral("figure"), QStringLiteral("f%1").arg(i % 30)}},
                      server, chat);
        recent.record(SessionSelection{server, chat}, Date::fromUnix(1.7e9 + i));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VANTLE_APP_PATH);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    writeChats(home.path(), writeServers(home.path()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTLE_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VANTLE_STARTUP_PROBE"), QStringLiteral("1"));

    static const QRegularExpression report(QStringLiteral("first-frame (\\d+) qml-load (\\d+)"));
    QList<double> wall, inApp, qml;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        QByteArray output;
        std::optional<double> firstFrame;
        while (!firstFrame && process.waitForReadyRead(30000)) {
            output += process.readAll();
            const auto match = report.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                firstFrame = double(timer.nsecsElapsed()) / 1e6;
                inApp.append(match.captured(1).toDouble());
                qml.append(match.captured(2).toDouble());
            }
        }
        process.waitForFinished(30000);
        if (!firstFrame) {
            std::fprintf(stderr, "run %d: no first frame reported\n%s\n", run + 1, output.constData());
            return 1;
        }
        wall.append(*firstFrame);
        std::printf("run %2d: %7.1f ms to the first frame (in the app %4.0f ms, QML %4.0f ms)\n", run + 1,
                    *firstFrame, inApp.last(), qml.last());
    }
    const double total = median(wall);
    const double qmlLoad = median(qml);
    std::printf("median of %d: %.1f ms from process start to the first frame; loading the QML %.0f ms (%.0f %%); "
                "main() to the first frame %.0f ms\n",
                runs, total, qmlLoad, 100 * qmlLoad / total, median(inApp));
    return 0;
}
