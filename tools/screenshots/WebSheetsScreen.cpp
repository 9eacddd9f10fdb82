#include "WebSheetsScreen.h"

#include "browser/PageDialog.h"
#include "browser/PageDialogPresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A tab's page area: a plain page drawn behind the sheet, as a web page would be.
const char tabWindow[] = R"qml(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Web
AppWindow {
    id: window
    property string shot
    property QtObject presenter
    width: 760
    height: 560
    visible: true
    Rectangle {
        anchors.fill: parent
        color: "white"
        Column {
            x: 32; y: 28; spacing: 12
            Text { text: "Staging dashboard"; font.pixelSize: 26; font.bold: true; color: "#222" }
            Text { text: "Deploys, workers and queues of the staging cluster."; font.pixelSize: 15; color: "#555" }
            Repeater {
                model: 6
                Rectangle { width: 520; height: 34; radius: 4; color: index % 2 ? "#f1f3f5" : "#e7ebef" }
            }
        }
    }
    PageDialogSheet {
        anchors.fill: parent
        presenter: window.presenter
    }
    WebSignInSheet {
        anchors.fill: parent
        shown: window.shot === "signIn"
        place: "staging.example.com"
        realm: "Staging (team only)"
        failed: true
        savedUser: "ana"
    }
}
)qml";

} // namespace

int WebSheetsScreen::render(const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(tabWindow, QUrl(QStringLiteral("file:///screenshots/WebSheets.qml")));
    const char *shots[] = {"web-page-prompt", "web-sign-in"};
    for (const char *stem : shots) {
        const QString name = QString::fromLatin1(stem);
        PageDialogPresenter presenter;
        const QString shot = name == QLatin1String("web-sign-in") ? QStringLiteral("signIn") : QStringLiteral("prompt");
        std::unique_ptr<QObject> root(
            component.isReady() ? component.createWithInitialProperties(
                {{QStringLiteral("shot"), shot}, {QStringLiteral("presenter"), QVariant::fromValue<QObject *>(&presenter)}})
                                : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        // The page's question stays up while the picture is taken, and is answered before its
        // task goes.
        std::optional<QCoro::Task<std::optional<QString>>> asking;
        if (shot == QLatin1String("prompt"))
            asking.emplace(presenter.present({PageDialog::Kind::prompt, QStringLiteral("release-2"),
                                              pageOriginName({QStringLiteral("staging.example.com"), 8443}),
                                              QStringLiteral("Which branch should the workers run?")}));
        settle(200);
        save(window, name);
        presenter.dismiss();
        root.reset();
    }
    return failures;
}
