/*
 * Gives each window test a fresh profile, a running app, and helpers to question the daemon and
 * read replies. SetUp() installs the profile, the test calls start() when its own rig is ready,
 * and TearDown() takes things apart in reverse. call() goes through the running shell, so it needs
 * start() first.
 */
#include "AppWindowTest.h"

#include "GuardedTask.h"
#include "ViewTest.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "core/AppPaths.h"
#include "connection/ServerConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextDocument>

#include <cstdio>

void AppWindowTest::SetUp()
{
    Defaults::setShared(&defaults);
    QDir(AppPaths::appSupport()).removeRecursively();
    // Drops warnings left from before, so that only this test's own count at the end.
    view_test::takeWarnings();
}

void AppWindowTest::TearDown()
{
    // The app goes while its defaults are still shared; warnings are checked last so those raised
    // during shutdown count too.
    closeApp();
    forgetProfile();
    expectNoWarnings();
}

void AppWindowTest::start(QSize size)
{
    shell = std::make_unique<AppShell>(VantleApp::makeModel(), true);
    QQuickWindow *window = shell->openMain();
    ASSERT_NE(window, nullptr);
    // A default QSize is -1 by -1, hence invalid, and the window keeps its own size.
    if (size.isValid())
        window->resize(size);
    main.setWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void AppWindowTest::closeApp()
{
    shell.reset();
    view_test::drain();
}

void AppWindowTest::forgetProfile()
{
    QDir(AppPaths::appSupport()).removeRecursively();
    Defaults::setShared(nullptr);
}

void AppWindowTest::expectNoWarnings()
{
    const QStringList warnings = view_test::takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

void AppWindowTest::pictureOnFailure(const char *prefix) const
{
    if ((!HasFailure() && !qEnvironmentVariableIsSet("VANTLE_E2E_PICTURE")) || !main.window())
        return;
    const QString path = QDir::temp().filePath(
        QStringLiteral("%1-%2.png").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()));
    if (main.window()->grabWindow().save(path))
        std::fprintf(stderr, "the window at the end: %s\n", qPrintable(path));
}

QJsonObject AppWindowTest::call(const QUuid &server, const QString &method, const QJsonObject &params)
{
    const QString reply = testing_support::awaitGuarded(
        app().connection(server).sendText(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))));
    // A reply that isn't a JSON object comes back as an empty object.
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

QString AppWindowTest::replyText(QQuickItem *view)
{
    auto *document = view ? view->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    // Empty without a view, so callers can poll before the reply exists.
    return document ? document->textDocument()->toPlainText() : QString();
}
