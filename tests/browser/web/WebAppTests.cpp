// A web entry in the running app: chosen in the main window, its page opens in the detail area
// with the bar above it.

#include "WebTestServer.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "browser/BrowserItemStore.h"
#include "browser/web/views/BrowserTabs.h"
#include "browser/web/views/WebEngine.h"
#include "browser/web/views/WebProfile.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "servers/ServerStore.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QQuickItem *findShown(QQuickItem *in, const QString &name)
{
    if (!in || !in->isVisible())
        return nullptr;
    if (in->objectName() == name)
        return in;
    for (QQuickItem *child : in->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

// Warnings of the app's own views (their files live under qrc:/).
QStringList g_viewWarnings;
void keepViewWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("qrc:/")))
        g_viewWarnings.append(message);
}
} // namespace

TEST(WebAppTest, AChosenWebEntryOpensAsALivePageInTheMainWindow)
{
    // Not on 127.0.0.1: an address on the server's own loopback would go through a forward.
    WebTestServer web(QStringLiteral("127.0.0.2"));
    ASSERT_NE(web.port(), 0) << "no 127.0.0.2 on this machine";
    web.page("/", "<!doctype html><title>Staging</title><h1 style='font:40px sans-serif'>Hello from staging</h1>");
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Defaults::setShared(&defaults);
    MemorySecretStore secrets;
    ScopedSecretStore scoped(secrets);
    const auto previous = qInstallMessageHandler(keepViewWarnings);
    {
        AppShell shell(VantleApp::makeModel(), false);
        Server server;
        server.name = QStringLiteral("staging");
        server.host = QStringLiteral("127.0.0.9");
        server.user = QStringLiteral("ana");
        shell.model().store().add(server);
        const BrowserItem item = shell.model().browserItems().open(BrowserItem::Kind::web(web.url(QStringLiteral("/"))),
                                                                   server.id, std::nullopt);
        QQuickWindow *window = shell.openMain();
        ASSERT_NE(window, nullptr);
        window->resize(1200, 800);
        shell.model().setBrowserSelection(BrowserSelection{server.id, item.id});
        QQuickItem *page = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (page = findShown(window->contentItem(), QStringLiteral("webTabPage"))); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->property("title").toString() == QStringLiteral("Staging"); }, 20000));
        EXPECT_NE(findShown(window->contentItem(), QStringLiteral("webAddressButton")), nullptr);
        EXPECT_GT(page->width(), 400);
        QTest::qWait(800);
        if (qEnvironmentVariableIsSet("VANTLE_WEB_SHOT"))
            window->grabWindow().save(qEnvironmentVariable("VANTLE_WEB_SHOT"));
        EXPECT_EQ(shell.model().browserItems().item(item.id)->pageTitle, QStringLiteral("Staging"));
        // The Edit menu's Find finds in the page.
        QObject *menus = nullptr;
        for (QObject *child : window->findChildren<QObject *>())
            if (QLatin1String(child->metaObject()->className()) == QLatin1String("MenuBarModel"))
                menus = child;
        ASSERT_NE(menus, nullptr);
        QVariantMap find;
        QMetaObject::invokeMethod(menus, "entry", Q_RETURN_ARG(QVariantMap, find), Q_ARG(QString, QStringLiteral("find.find")));
        EXPECT_TRUE(find.value(QStringLiteral("enabled")).toBool());
        // The View menu's zoom steps the page along the zoom ladder; it has nothing to fit.
        QMetaObject::invokeMethod(menus, "run", Q_ARG(QString, QStringLiteral("zoomIn")));
        EXPECT_DOUBLE_EQ(page->property("zoomFactor").toDouble(), 1.15);
        QMetaObject::invokeMethod(menus, "run", Q_ARG(QString, QStringLiteral("zoomOut")));
        QMetaObject::invokeMethod(menus, "run", Q_ARG(QString, QStringLiteral("zoomOut")));
        EXPECT_DOUBLE_EQ(page->property("zoomFactor").toDouble(), 0.85);
        QMetaObject::invokeMethod(menus, "run", Q_ARG(QString, QStringLiteral("actualSize")));
        EXPECT_DOUBLE_EQ(page->property("zoomFactor").toDouble(), 1.0);
        QVariantMap fit;
        QMetaObject::invokeMethod(menus, "entry", Q_RETURN_ARG(QVariantMap, fit), Q_ARG(QString, QStringLiteral("zoomToFit")));
        EXPECT_FALSE(fit.value(QStringLiteral("enabled")).toBool());
        QMetaObject::invokeMethod(menus, "run", Q_ARG(QString, QStringLiteral("find.find")));
        QQuickItem *field = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (field = findShown(window->contentItem(), QStringLiteral("webFindField"))); }, 60000));
        EXPECT_TRUE(field->hasActiveFocus());
    }
    qInstallMessageHandler(previous);
    Defaults::setShared(nullptr);
    EXPECT_TRUE(g_viewWarnings.isEmpty()) << g_viewWarnings.join(QLatin1Char('\n')).toStdString();
}

TEST(WebAppTest, TheAppsTabsAreMadeWithEveryHookFilled)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    Defaults::setShared(&defaults);
    MemorySecretStore secrets;
    ScopedSecretStore scoped(secrets);
    {
        AppShell shell(VantleApp::makeModel(), false);
        QQmlEngine qml;
        // The web engine as the app's views make it.
        WebEngine engine(&shell.model(), &qml);
        const WebTabContext &context = engine.tabs()->context();
        EXPECT_TRUE(context.items);
        EXPECT_TRUE(context.profile);
        EXPECT_TRUE(context.engine);
        EXPECT_TRUE(context.diagnostics);
        EXPECT_TRUE(context.sources.servers);
        EXPECT_TRUE(context.sources.library);
        EXPECT_TRUE(context.sources.runner);
        EXPECT_TRUE(context.sources.items);
        EXPECT_TRUE(context.sources.onlyThroughVPN);
        EXPECT_TRUE(context.sources.pageForwardTurnedOff);
        EXPECT_TRUE(context.sources.vpnNames);
        EXPECT_TRUE(context.pageLoaded);
        EXPECT_TRUE(context.now);
        EXPECT_TRUE(context.agent.acting);
        EXPECT_TRUE(context.agent.lastDriven);
        EXPECT_TRUE(context.agent.allowsRedirect);
        EXPECT_TRUE(context.agent.allowsDownload);
        EXPECT_TRUE(context.agent.reportActive);
    }
    Defaults::setShared(nullptr);
}
