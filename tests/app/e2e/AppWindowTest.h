#pragma once

// What every end-to-end test of the app's windows stands on: a profile of its own (the shared
// defaults in a temporary folder, secrets in memory, an empty app folder), the real app started
// as the program starts it with its main window on screen, and no QML warning by the end.

#include "WindowDriver.h"

#include "app/shell/AppShell.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"

#include <QJsonObject>
#include <QSize>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

class AppModel;
class QQuickItem;

class AppWindowTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppShell> shell;
    WindowDriver main;

    void SetUp() override;
    // closeApp(), forgetProfile(), expectNoWarnings(): tests with more to undo call them in their order.
    void TearDown() override;

    // Starts the app as the program does (given `size` first, when there is one) and waits for
    // its main window on screen.
    void start(QSize size = {});
    AppModel &app() const { return shell->model(); }
    // The app gone and what it left to do done.
    void closeApp();
    // The app's folder emptied and the shared defaults given back.
    void forgetProfile();
    void expectNoWarnings();
    // When the test failed (or VANTLE_E2E_PICTURE is set), a picture of the main window in the
    // temporary folder, named `<prefix>-<pid>.png`, and its path said.
    void pictureOnFailure(const char *prefix) const;

    // A request to the daemon over the server's own connection; its answer.
    QJsonObject call(const QUuid &server, const QString &method, const QJsonObject &params);
    // What a reply's text view shows, as plain text.
    static QString replyText(QQuickItem *view);
};
