/*
 * Stages one sample chat with a terminal, a Files view of a temporary folder and, for a while, a
 * web page with a waiting ask, then draws its side pane in three states. The model is changed
 * between the pictures, from a filled pane through a pending ask to a pane with nothing left, so
 * the three must run in that order. A last window shows the archived chats sheet. Windows are
 * built from QML strings, given time to draw and passed to `save`; those that cannot be loaded are
 * counted.
 */
#include "ChatPanesScreen.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Clock.h"
#include "connection/ServerConnection.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FilesItemStore.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Lets `ms` milliseconds go by while still handling events. Bindings, timers and the answers to
// requests arrive through this thread's event loop, and would stand still if it just slept.
void settlePanes(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char paneWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ChatPanes
import Vantle.Files
AppWindow {
    id: window
    required property string serverID
    required property string chatID
    width: 1100
    height: 560
    visible: true
    Column {
        anchors.fill: parent
        Rectangle {
            width: parent.width
            height: 52
            color: Env.colors.windowBackground
            ChatTabTray {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                chatID: window.chatID
                serverID: window.serverID
                areaWidth: 620
                titleWidth: 200
            }
        }
        ChatWithPane {
            width: parent.width
            height: parent.height - 52
            chatID: window.chatID
            serverID: window.serverID
            filesComponent: Component { FilesView {} }
            Rectangle { anchors.fill: parent; color: Env.colors.canvas }
        }
    }
}
)";

const char archiveWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ChatPanes
AppWindow {
    width: 560
    height: 520
    visible: true
    ArchivedChatsView { anchors.fill: parent }
}
)";

} // namespace

int ChatPanesScreen::render(AppModel &app, const std::function<void(QQuickWindow *, const QString &)> &save)
{
    // With no server there is no connection to put the samples on, so nothing is drawn and nothing
    // counts as failed.
    if (app.store().servers().isEmpty())
        return 0;
    int failures = 0;
    const Server server = app.store().servers().first();
    const QString chatID = QStringLiteral("screens-chat");
    ServerConnection &connection = app.connection(server.id);
    TerminalInfo terminal;
    terminal.id = QStringLiteral("t-screens");
    terminal.title = QStringLiteral("zsh");
    terminal.status = QStringLiteral("running");
    // Registered before the pane is filled below, since the pane's tab refers to the terminal by
    // its ID.
    connection.setTerminals({terminal});
    // The Files tab lists a folder of this computer: the sample's server cannot be reached.
    QTemporaryDir folder;
    // The folder is deleted from disk when `folder` goes out of scope. It is declared before the
    // engine and the windows, so it outlasts the views that list it.
    QDir(folder.path()).mkpath(QStringLiteral("src"));
    for (const char *name : {"README.md", "Makefile", "main.cpp"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        // Resizing a new, empty file gives it a length of 1200 bytes without writing any content,
        // enough for a listing that shows sizes.
        if (file.open(QIODevice::WriteOnly))
            file.resize(1200);
    }
    // The view's ID is made by the store, and everything after this goes by that ID: the link to
    // the chat, the folder on its right side, the pane's tab and the removal.
    const FilesItem view = app.fileItems().add(server.id);
    app.fileItems().setFromChat(view.id, chatID);
    app.fileItems().update(view.id, [&](FilesItem &v) {
        v.right = FilesPlace{FileLocation::thisDevice(), folder.path(), std::nullopt};
    });
    // The page is put together here but joins the store in the waiting round, so the first picture
    // is drawn without it.
    BrowserItem docs;
    docs.id = QUuid::createUuid();
    docs.serverID = server.id;
    docs.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("https://example.com/docs")));
    docs.fromChat = chatID;
    // Read before the sample page is added. Setting this list again in the last round takes the
    // page out and leaves the other items as they were.
    const QList<BrowserItem> pagesBefore = app.browserItems().items();
    BrowserAgent::Approval ask;
    ask.id = QUuid::createUuid();
    ask.itemID = docs.id;
    ask.words = QStringLiteral("Press “Deploy”");
    ask.why = QStringLiteral("the release notes are ready");
    ask.site = QStringLiteral("example.com");
    // Dated 40 seconds back, so that the ask already has some age when it is drawn.
    ask.asked = Clock::current().now().addingSeconds(-40);
    app.chatOpenings().updatePane(server.id, chatID, [&](ChatPane &pane) {
        pane.add(ChatOpening::terminal(server.id, terminal.id));
        pane.add(ChatOpening::files(server.id, view.id));
    });
    SessionInfo archived;
    archived.id = QStringLiteral("screens-archived");
    archived.title = QStringLiteral("Upgrade the database");
    connection.setArchived({archived});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, &app);
    QQmlComponent pane(&engine);
    pane.setData(paneWindow, QUrl(QStringLiteral("file:///screenshots/ChatPanes.qml")));
    // The changes come before the window is made, so they happen even in a round whose window
    // fails to load. That also makes the last round's removal of the ask, the page and the Files
    // view certain.
    for (const char *stem : {"chat-pane-files", "chat-pane-waiting", "chat-pane-empty"}) {
        if (QLatin1String(stem) == QLatin1String("chat-pane-waiting")) {
            app.browserItems().setItems(pagesBefore + QList<BrowserItem>{docs});
            app.browserAgent().putAsk(ask);
        }
        if (QLatin1String(stem) == QLatin1String("chat-pane-empty")) {
            // Nothing of the chat is left: its page and its Files view go too.
            app.browserAgent().endAsk(ask.id);
            app.browserItems().setItems(pagesBefore);
            app.fileItems().remove(view.id);
        }
        // The tabs are cleared while `shown` is set, because the picture is of an open pane with
        // nothing in it, not of a closed one. This comes after the removals above, so it has the
        // last word on the pane.
        if (QLatin1String(stem) == QLatin1String("chat-pane-empty"))
            app.chatOpenings().updatePane(server.id, chatID, [&](ChatPane &p) {
                p.tabs.clear();
                p.shown = true;
            });
        // Both properties are `required` in the QML, so they have to be given at creation; setting
        // them afterwards would be too late. The server ID is passed without braces.
        std::unique_ptr<QObject> root(
            pane.isReady() ? pane.createWithInitialProperties(
                {{QStringLiteral("serverID"), server.id.toString(QUuid::WithoutBraces)}, {QStringLiteral("chatID"), chatID}})
                           : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // Null if the component did not compile, if creation failed, or if the root is not a
        // window. The stem in the message tells which picture is lacking.
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", stem, qPrintable(pane.errorString()));
            ++failures;
            continue;
        }
        settlePanes(400);
        save(window, QString::fromLatin1(stem));
    }
    QQmlComponent archive(&engine);
    archive.setData(archiveWindow, QUrl(QStringLiteral("file:///screenshots/ArchivedChats.qml")));
    std::unique_ptr<QObject> root(archive.isReady() ? archive.create() : nullptr);
    if (auto *window = qobject_cast<QQuickWindow *>(root.get())) {
        // Time for the sheet to send its requests and for their results to come in. The list set
        // again below would otherwise be open to being replaced by them.
        settlePanes(200);
        // The sheet asked the sample's servers, which cannot be reached: show what one would list.
        connection.setArchived({archived});
        settlePanes(100);
        save(window, QStringLiteral("archived-chats"));
    } else {
        std::fprintf(stderr, "archived-chats: the window could not be loaded: %s\n", qPrintable(archive.errorString()));
        ++failures;
    }
    // A default ChatPane takes the place of the sample one, which drops both its tabs and its
    // `shown` flag.
    app.chatOpenings().updatePane(server.id, chatID, [](ChatPane &p) { p = ChatPane(); });
    app.fileItems().remove(view.id);
    return failures;
}
