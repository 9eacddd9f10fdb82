// vantle-testdaemon: a test double of the server daemon on a Unix socket.
//
//   vantle-testdaemon [--socket PATH] [--hello JSON] [--greeting-delay MS]
//                     [--before-greeting TEXT] [--refuse-hello CODE]
//
// The socket is PATH, else $VANTLED_SOCKET, else $HOME/.vantled/vantled.sock. Once listening it
// prints "listening PATH" on standard output.

#include "TestDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <cstdio>

// Returns 2 when --hello is not a JSON object and 1 when the socket can't be listened on;
// otherwise the event loop's own exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A test double of the server daemon.");
    parser.addHelpOption();
    const QCommandLineOption socket("socket", "The Unix socket to listen on.", "path");
    const QCommandLineOption hello("hello", "A JSON object merged over the greeting (null removes a member).", "json");
    const QCommandLineOption greetingDelay("greeting-delay", "Milliseconds to wait before greeting.", "ms");
    const QCommandLineOption beforeGreeting("before-greeting", "Text sent before the greeting, as it is.", "text");
    const QCommandLineOption refuseHello("refuse-hello", "Answer the hello with this error code.", "code");
    parser.addOptions({socket, hello, greetingDelay, beforeGreeting, refuseHello});
    // Ends the process by itself for --help or an unknown option, so nothing below runs in those
    // cases.
    parser.process(app);

    TestDaemon::Options options;
    options.socketPath = parser.value(socket);
    // An empty value counts as not given, so --socket "" falls through to the environment and then
    // to the home folder.
    if (options.socketPath.isEmpty())
        options.socketPath = qEnvironmentVariable("VANTLED_SOCKET");
    if (options.socketPath.isEmpty())
        options.socketPath = QDir::homePath() + "/.vantled/vantled.sock";
    // Tests isSet and not emptiness, so --hello "" is refused below and not ignored. An array such
    // as [1] is valid JSON but is refused too.
    if (parser.isSet(hello)) {
        const QJsonDocument doc = QJsonDocument::fromJson(parser.value(hello).toUtf8());
        if (!doc.isObject()) {
            std::fprintf(stderr, "vantle-testdaemon: --hello needs a JSON object\n");
            return 2;
        }
        options.helloOverrides = doc.object();
    }
    // toInt gives 0 for a missing or non-numeric value, which equals the field's default: "abc"
    // means no delay.
    options.greetingDelayMs = parser.value(greetingDelay).toInt();
    options.beforeGreeting = parser.value(beforeGreeting).toUtf8();
    options.refuseHelloCode = parser.value(refuseHello).toInt();

    TestDaemon daemon(options);
    QString error;
    if (!daemon.listen(&error)) {
        std::fprintf(stderr, "vantle-testdaemon: cannot listen on %s: %s\n", qPrintable(options.socketPath), qPrintable(error));
        return 1;
    }
    std::printf("listening %s\n", qPrintable(options.socketPath));
    // Standard output is block-buffered when it is a pipe, so without the flush a parent process
    // waiting for this line might not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
