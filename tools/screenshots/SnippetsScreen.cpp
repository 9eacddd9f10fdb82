/*
 * Fills a model's snippet library with samples, draws the terminal's snippet bar and picker and
 * then the editor, fill and library sheets, and hands each window to the caller's save function
 * under a file stem. The windows come from two QML texts held here, one around a terminal screen
 * and one that loads a sheet by kind. The terminal runs on fakes, so its output is scripted. The
 * samples must be saved before the windows are made, and the library is erased at the end.
 */
#include "SnippetsScreen.h"

#include "app/model/AppModel.h"
#include "connection/ConnectionTerminals.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalModel.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "terminal/snippets/views/TerminalSnippetsModel.h"
#include "testing/ConnectionFakes.h"
#include "testing/FakeSsh.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Keeps running the event loop until the time is up instead of sleeping, since bindings, timers
// and drawing in the window move on only while events are processed.
void settleSnippets(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The alias lets render reach the screen's own snippets object from outside; terminal and serverID
// are handed in when the window is created.
const char terminalWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Terminal
AppWindow {
    id: window
    property alias screen: screen
    property var terminal
    property string serverID
    width: 820
    height: 560
    visible: true
    TerminalScreen {
        id: screen
        anchors.fill: parent
        model: window.terminal
        serverID: window.serverID
    }
}
)";

// Any kind other than "editor" or "fill" falls through to the library page. The window takes the
// loaded sheet's implicit size, with 520 by 520 while nothing is loaded.
const char sheetWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Snippets
AppWindow {
    id: window
    property string kind
    property var snippet
    width: loader.item ? loader.item.implicitWidth : 520
    height: loader.item ? loader.item.implicitHeight : 520
    visible: true
    CanvasBackground { anchors.fill: parent }
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: window.kind === "editor" ? editor : (window.kind === "fill" ? fill : page)
    }
    Component { id: editor; SnippetEditor { snippet: window.snippet } }
    Component { id: fill; SnippetFillView { snippet: window.snippet } }
    Component { id: page; SnippetLibraryView {} }
}
)";

Snippet sample(const QString &name, const QString &command, bool run, QList<QUuid> servers = {}, QStringList tags = {})
{
    Snippet s = Snippet::blank();
    s.name = name;
    s.command = command;
    s.run = run;
    s.servers = servers;
    s.tags = tags;
    return s;
}

} // namespace

// Returns the number of shots that failed, so 0 means all went well. A model without servers gives
// 1 at once, before the library is touched, as the samples need a server to belong to.
int SnippetsScreen::render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    if (model.store().servers().isEmpty())
        return 1;
    const Server server = model.store().servers().first();
    SnippetLibrary &library = model.snippets();
    // The order counts: later lines pick snippets by position, 1 for the one with {{unit}} and 3
    // for the one with several lines. A sample put in ahead of them would shift both.
    const QList<Snippet> samples{
        sample(QStringLiteral("Disk usage"), QStringLiteral("df -h"), true),
        sample(QStringLiteral("Follow logs"), QStringLiteral("journalctl -fu {{unit}}"), true, {server.id}),
        sample(QStringLiteral("Restart nginx"), QStringLiteral("sudo systemctl restart nginx"), true, {},
               {QStringLiteral("web")}),
        sample(QStringLiteral("Deploy branch"), QStringLiteral("cd /srv/app\ngit fetch && git checkout {{branch}}\nmake deploy"),
               false),
        sample(QStringLiteral("Database shell"), QStringLiteral("psql -h {{host}} -U {{user}} app"), false, {server.id}),
    };
    for (const auto &s : samples)
        library.saveSnippet(s);
    // Stores a past value for the placeholder of the same snippet that the fill sheet shows below.
    library.remember({{QStringLiteral("unit"), QStringLiteral("vantled")}}, library.snippets()[1]);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, &model);

    // A terminal on a shell with some output; the picker opened over it.
    {
        ServerConnection &conn = model.connection(server.id);
        // The fake is in place before the terminal connection is asked for, so no real server is
        // needed.
        conn.setDaemon(std::make_shared<FakeDaemon>());
        auto shell = std::make_shared<FakeSshTerminal>();
        TerminalInfo info;
        info.id = QStringLiteral("ssh-snippets");
        info.title = QStringLiteral("Terminal");
        info.cols = 100;
        info.rows = 30;
        info.status = QStringLiteral("running");
        auto terminal = std::make_shared<TerminalModel>(info, conn.terminalConnection(), shell);
        // Registered under its id like a terminal the connection opened itself, and removed at the
        // end of the block. The local pointer keeps the terminal alive until the window, declared
        // later, is gone.
        conn.connectionTerminals().models.insert(info.id, terminal);
        QQmlComponent component(&engine);
        // The text comes from memory; the URL names no file that is read, and just gives the QML a
        // base address and a name in its error messages.
        component.setData(terminalWindow, QUrl(QStringLiteral("file:///screenshots/SnippetsTerminal.qml")));
        // Properties set this way are there before the bindings are first evaluated, so the screen
        // never starts out with a null terminal.
        std::unique_ptr<QObject> made(
            component.createWithInitialProperties({{QStringLiteral("terminal"), QVariant::fromValue(terminal.get())},
                                                   {QStringLiteral("serverID"), uuidText(server.id)}}));
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        if (!window) {
            std::fprintf(stderr, "snippet-bar: %s\n", qPrintable(component.errorString()));
            ++failures;
        } else {
            // Lines end in both characters because a bare line feed would not return a terminal's
            // cursor to the left edge. The last prompt has no line end, so the cursor waits after
            // it.
            shell->push("ann@atlas:~$ uptime\r\n 14:02:11 up 12 days,  3:41,  1 user,  load average: 0.12, 0.09, 0.08\r\n"
                        "ann@atlas:~$ ");
            settleSnippets(200);
            save(window, QStringLiteral("snippet-bar"));
            auto *screen = window->property("screen").value<QObject *>();
            auto *snippets = screen ? screen->property("snippets").value<TerminalSnippetsModel *>() : nullptr;
            if (snippets) {
                snippets->openSnippets();
                settleSnippets(200);
                save(window, QStringLiteral("snippet-picker"));
                snippets->setShowing(false);
            } else {
                ++failures;
            }
        }
        conn.connectionTerminals().models.remove(info.id);
    }

    const struct {
        const char *stem;
        const char *kind;
        Snippet snippet;
    } sheets[]{
        {"snippet-editor", "editor", library.snippets()[3]},
        {"snippet-editor-secret", "editor", sample(QString(), QStringLiteral("mysql -u root -phunter2 app"), false, {server.id})},
        {"snippet-fill", "fill", library.snippets()[1]},
        {"snippet-library", "page", {}},
    };
    for (const auto &sheet : sheets) {
        QQmlComponent component(&engine);
        component.setData(sheetWindow, QUrl(QStringLiteral("file:///screenshots/SnippetSheets.qml")));
        // Used here just to turn a Snippet into the map form the QML sheets take.
        TerminalSnippetsModel maps;
        maps.setApp(&model);
        std::unique_ptr<QObject> made(
            component.createWithInitialProperties({{QStringLiteral("kind"), QString::fromLatin1(sheet.kind)},
                                                   {QStringLiteral("snippet"), maps.snippetMap(sheet.snippet)}}));
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        if (!window) {
            std::fprintf(stderr, "%s: %s\n", sheet.stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        // The page gets a fixed size, where the editor and fill sheets keep the size of their
        // content.
        if (QString::fromLatin1(sheet.kind) == QLatin1String("page"))
            window->resize(640, 520);
        settleSnippets(150);
        save(window, QString::fromLatin1(sheet.stem));
    }
    // Clears the samples out of the model's library, so the caller's later work on it does not
    // find them.
    library.eraseAll();
    return failures;
}
