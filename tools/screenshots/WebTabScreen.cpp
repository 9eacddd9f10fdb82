#include "WebTabScreen.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "browser/web/views/WebPageFind.h"
#include "browser/web/views/WebTab.h"
#include "browser/web/views/WebTabViewModel.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

void settleWeb(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char tabWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Web
AppWindow {
    id: window
    property alias view: view
    required property WebTab tab
    width: 900
    height: 520
    visible: true
    CanvasBackground { anchors.fill: parent }
    WebTabView {
        id: view
        anchors.fill: parent
        tab: window.tab
    }
}
)";

} // namespace

int WebTabScreen::render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &save)
{
    if (model.store().servers().isEmpty())
        return 1;
    const Server server = model.store().servers().first();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, &model);
    int failures = 0;

    const struct {
        const char *stem;
        const char *address;
    } screens[]{{"web-tab-failed", "http://localhost:5173/dashboard"},
                {"web-tab-needs-vpn", "http://localhost:8080/"},
                {"web-tab-typing", "https://docs.example.com/guide/start"}};
    for (const auto &screen : screens) {
        const BrowserItem item = model.browserItems().open(BrowserItem::Kind::web(QUrl(QString::fromLatin1(screen.address))),
                                                           server.id, std::nullopt);
        WebTabContext context;
        context.items = &model.browserItems();
        context.sources = {&model.store(), &model.forwards(), nullptr, &model.browserItems()};
        WebTab tab(item, context);
        // Drawn in another window, so that nothing stands where the page would be.
        WebTabViewModel elsewhere;
        elsewhere.setTab(&tab);
        elsewhere.appear();

        QQmlComponent component(&engine);
        component.setData(tabWindow, QUrl(QStringLiteral("file:///screenshots/WebTab.qml")));
        std::unique_ptr<QObject> made(
            component.createWithInitialProperties({{QStringLiteral("tab"), QVariant::fromValue(&tab)}}));
        auto *window = qobject_cast<QQuickWindow *>(made.get());
        auto *view = window ? window->property("view").value<QObject *>() : nullptr;
        auto *viewModel = view ? view->property("model").value<WebTabViewModel *>() : nullptr;
        auto *find = view ? view->property("find").value<WebPageFind *>() : nullptr;
        if (!viewModel || !find) {
            std::fprintf(stderr, "%s: %s\n", screen.stem, qPrintable(component.errorString()));
            ++failures;
        } else if (QLatin1String(screen.stem) == QLatin1String("web-tab-failed")) {
            tab.setProblem(
                QStringLiteral("Nothing is answering at localhost:5173 on %1. Check that the dev server is running on %1.")
                    .arg(server.name));
            settleWeb(150);
            save(window, QString::fromLatin1(screen.stem));
        } else if (QLatin1String(screen.stem) == QLatin1String("web-tab-needs-vpn")) {
            tab.setNeedsVPN(BrowserRoute::NeedsVPN(server.name, 8080, std::nullopt));
            settleWeb(150);
            save(window, QString::fromLatin1(screen.stem));
        } else {
            find->show();
            find->setQuery(QStringLiteral("install"));
            Q_EMIT tab.textFound(4, 2);
            viewModel->editAddress();
            settleWeb(150);
            save(window, QString::fromLatin1(screen.stem));
        }
        made.reset();
        model.browserItems().remove(item.id);
    }
    return failures;
}
