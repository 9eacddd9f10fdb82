/*
 * Draws a sample chat in two kinds of window: a whole chat view, at two widths and with its find
 * bar open, and a toolbar alone with two extra items that either fit or overflow. One chat model
 * serves all five pictures, while each window is new and takes its width at creation. Where the
 * state depends on interaction, the code opens find through the view's `find` object and the
 * overflow menu through its button. Windows that fail to load are reported, counted and skipped.
 */
#include "ChatToolbarScreen.h"

#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "testing/SampleChat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Handles events for at least `ms` milliseconds. Layout, bindings and menu fades move forward on
// this thread's event loop, so the wait must not block it.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// `viewWidth` is a required property bound to the window's width, so the toolbar is laid out at
// the final width from the start and is not resized later.
const char chatWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ChatWindow
AppWindow {
    id: window
    required property QtObject session
    required property int viewWidth
    property alias view: view
    width: viewWidth
    height: 360
    visible: true
    ChatView {
        id: view
        objectName: "chatView"
        anchors.fill: parent
        session: window.session
        serverID: "4a1c2b7e-0d3f-4e55-9a51-7b0c9e3d2f10"
        serverName: "atlas.example.com"
        makesComposer: false
    }
}
)";

// The toolbar alone with two items on its trailing side, to show them fitted and overflowing.
const char trailingWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatWindow
AppWindow {
    id: window
    required property QtObject session
    required property int viewWidth
    width: viewWidth
    height: 160
    visible: true
    SolidCanvas {
        anchors.fill: parent
    }
    ChatToolbar {
        id: toolbar
        objectName: "toolbar"
        width: parent.width
        session: window.session
        serverID: "4a1c2b7e-0d3f-4e55-9a51-7b0c9e3d2f10"
        serverName: "atlas.example.com"
        trailing: [
            Button {
                property string toolbarPart: "tray"
                property string toolbarTitle: "Terminal and Files"
                text: toolbarTitle
                flat: true
            },
            Button {
                property string toolbarPart: "layouts"
                property string toolbarTitle: "Pane Layout"
                text: toolbarTitle
                flat: true
            }
        ]
    }
}
)";

} // namespace

int ChatToolbarScreen::render(const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    // Declared before the chat made from it, and so destroyed after it.
    SampleConnection connection;
    const auto chat = SampleChat::model(connection);
    // The info is changed as a copy and set back whole, so the sample's other fields stay. The
    // title is long on purpose: at 900 pixels it has room, at 300 it has to give way to the
    // buttons.
    SessionInfo info = chat->info();
    info.title = QStringLiteral("Fix the flaky login test on the staging server");
    chat->setInfo(info);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(chatWindow, QUrl(QStringLiteral("file:///screenshots/ChatToolbar.qml")));
    // One picture: its name, the window's width and the words to search for. A null `find` leaves
    // the find bar closed.
    struct Shot {
        const char *stem;
        int width;
        const char *find;
    };
    for (const Shot &shot : {Shot{"chat-toolbar-wide", 900, nullptr}, Shot{"chat-toolbar-narrow", 300, nullptr},
                             Shot{"chat-find-bar", 760, "build"}}) {
        // The session is passed as a plain QObject pointer to match the QML's `QtObject` property.
        // `chat` keeps ownership and is declared outside the loop, so it outlives each window that
        // points to it.
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                          {{QStringLiteral("session"), QVariant::fromValue<QObject *>(chat.get())},
                                           {QStringLiteral("viewWidth"), shot.width}})
                                                          : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // Covers a component that did not compile as well as a root that is not a window. Later
        // shots do not depend on this one, so the loop can go on.
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", shot.stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        settle(200);
        // The find object belongs to the view, so it is reached by finding `chatView` by its
        // objectName and reading its `find` property. Either step may give null, and then nothing
        // is opened.
        if (shot.find) {
            QObject *view = window->findChild<QObject *>(QStringLiteral("chatView"));
            if (auto *find = view ? view->property("find").value<ChatFind *>() : nullptr)
                find->openWith(QString::fromLatin1(shot.find));
        }
        save(window, QString::fromLatin1(shot.stem));
    }

    QQmlComponent trailing(&engine);
    trailing.setData(trailingWindow, QUrl(QStringLiteral("file:///screenshots/ChatToolbarTrailing.qml")));
    // The same two trailing items at both widths: 900 pixels leaves room for them, 330 does not.
    // Neither shot searches, so `find` is null.
    for (const Shot &shot : {Shot{"chat-toolbar-trailing", 900, nullptr}, Shot{"chat-toolbar-overflow", 330, nullptr}}) {
        std::unique_ptr<QObject> root(trailing.isReady() ? trailing.createWithInitialProperties(
                                          {{QStringLiteral("session"), QVariant::fromValue<QObject *>(chat.get())},
                                           {QStringLiteral("viewWidth"), shot.width}})
                                                         : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", shot.stem, qPrintable(trailing.errorString()));
            ++failures;
            continue;
        }
        // The overflow button's visibility is read next, and it depends on how the items fitted.
        // The layout has to be done by then, or the menu might not be opened at the narrow width.
        settle(300);
        // Narrow: the overflow menu open, showing what it holds.
        if (QObject *button = window->findChild<QObject *>(QStringLiteral("chatToolbarOverflow")))
            if (button->property("visible").toBool())
                QMetaObject::invokeMethod(button, "clicked");
        // Past the menu's opening fade.
        settle(800);
        // Saved while the menu is still open; the window and its menu go away together at the end
        // of the round.
        save(window, QString::fromLatin1(shot.stem));
    }
    return failures;
}
