#include "AddServerScreen.h"

#include "app/model/AppModel.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeSsh.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

const char sheetWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ServerSetup
AppWindow {
    property alias sheet: sheet
    width: sheet.implicitWidth
    height: sheet.implicitHeight
    visible: true
    AddServerSheet {
        id: sheet
        anchors.fill: parent
        group: "Clients"
    }
}
)";

// Runs the event loop until `done` or a few seconds have passed.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

namespace AddServerScreen {

int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &grab)
{
    // A server that shows its identity and takes the password only.
    FakeSshConnector ssh;
    ScopedSshConnector scoped(ssh);
    FakeSshConnector::Server server;
    server.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAcUIS47SFVib3yJlqOwvcrX5PH+CxglMj9MWWZzgI2a");
    server.user = QStringLiteral("deploy");
    server.password = QStringLiteral("a password");
    ssh.addServer(QStringLiteral("web-1.example.com"), 22, server);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, &model);
    QQmlComponent component(&engine);
    component.setData(sheetWindow, QUrl(QStringLiteral("file:///screenshots/AddServer.qml")));
    std::unique_ptr<QObject> root(component.isReady() ? component.create() : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *sheet = window ? window->property("sheet").value<QObject *>() : nullptr;
    auto *wizard = sheet ? qobject_cast<AddServerModel *>(sheet->property("wizard").value<QObject *>()) : nullptr;
    if (!wizard) {
        std::fprintf(stderr, "add-server: the sheet could not be loaded: %s\n", qPrintable(component.errorString()));
        return 1;
    }

    wizard->details().setName(QStringLiteral("web-1"));
    wizard->details().setHost(QStringLiteral("web-1.example.com"));
    wizard->details().setUser(QStringLiteral("deploy"));
    grab(window, QStringLiteral("add-server-details"));

    wizard->confirm();
    if (!waitFor([&] { return !wizard->working() && wizard->step() == AddServerModel::Step::identity; })) {
        std::fprintf(stderr, "add-server: the identity step did not show: %s\n", qPrintable(wizard->problemText()));
        return 1;
    }
    grab(window, QStringLiteral("add-server-identity"));

    wizard->confirm();
    if (!waitFor([&] { return wizard->login().loginState().state != LoginCheckState::Case::checking; })) {
        std::fprintf(stderr, "add-server: the login check did not end\n");
        return 1;
    }
    wizard->login().setPassword(QStringLiteral("a password"));
    grab(window, QStringLiteral("add-server-login"));
    wizard->close();
    return 0;
}

} // namespace AddServerScreen
