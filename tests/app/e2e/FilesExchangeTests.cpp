// Files in the real app, as a person has them: a server is added with the wizard against a
// loopback sshd, a Files view opens in the main window with this computer on the left and the
// server on the right; files are copied both ways, renamed in place, dropped in from the desktop's
// file manager, and a file only root may read opens through the administrator password sheet.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "files/FilePane.h"
#include "files/views/FilesViewModel.h"
#include "files/views/PaneCommands.h"
#include "servers/ServerStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

// A file of the login's in its home folder (or root's own, readable by root alone).
bool putFile(const ShellRig &rig, const QString &name, const QByteArray &bytes, bool rootOnly = false)
{
    const QString path = rig.sshd->homeFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const QByteArray local = path.toLocal8Bit();
    return rootOnly ? ::chmod(local.constData(), 0600) == 0 : ::chown(local.constData(), rig.uid, 0) == 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FilesExchangeTest : public AppWindowTest {
protected:
    QTemporaryDir here;

    static bool lists(FilePane &pane, const QString &path)
    {
        for (const FileItem &item : pane.items())
            if (item.path == path)
                return true;
        return false;
    }
};
} // namespace

TEST_F(FilesExchangeTest, ServerAndThisComputerSideBySide)
{
    ShellRig rig;
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    const bool sudo = rig.account.allowSudo();
    ASSERT_TRUE(putFile(rig, QStringLiteral("remote.txt"), "from the server"));
    ASSERT_TRUE(putFile(rig, QStringLiteral("secret.conf"), "root only", true));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Loopback"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();

    // New Files: the view shows in the main window, the server on the right at its home folder.
    app().newFilesView(server);
    QQuickItem *view = main.waitFor(QStringLiteral("filesSlot"));
    ASSERT_NE(view, nullptr);
    auto *files = view->property("model").value<FilesViewModel *>();
    ASSERT_TRUE(files);
    const QString home = rig.sshd->homeFolder();
    ASSERT_TRUE(eventually([&] { return files->loaded() && files->right()->path() == home && !files->right()->loading(); }))
        << files->right()->problemText().toStdString();
    FilePane &left = *files->left();
    FilePane &right = *files->right();
    EXPECT_TRUE(lists(right, home + QStringLiteral("/remote.txt")));
    left.goToPath(here.path());
    ASSERT_TRUE(eventually([&] { return left.path() == here.path() && !left.loading(); }));

    // Server to this computer, then back under another name.
    right.setSelection({home + QStringLiteral("/remote.txt")});
    files->setActive(QStringLiteral("right"));
    files->activeCommands()->copyToOther(false);
    ASSERT_TRUE(eventually([&] { return contentsOf(here.filePath(QStringLiteral("remote.txt"))) == "from the server"; }));
    ASSERT_TRUE(eventually([&] { return lists(left, here.filePath(QStringLiteral("remote.txt"))); }));
    QFile::rename(here.filePath(QStringLiteral("remote.txt")), here.filePath(QStringLiteral("local.txt")));
    files->leftCommands()->refresh();
    ASSERT_TRUE(eventually([&] { return lists(left, here.filePath(QStringLiteral("local.txt"))); }));
    left.setSelection({here.filePath(QStringLiteral("local.txt"))});
    files->setActive(QStringLiteral("left"));
    files->activeCommands()->copyToOther(false);
    ASSERT_TRUE(eventually([&] { return contentsOf(home + QStringLiteral("/local.txt")) == "from the server"; }));
    ASSERT_TRUE(eventually([&] { return lists(right, home + QStringLiteral("/local.txt")); }));
    EXPECT_TRUE(main.isShown(QStringLiteral("transferList")));

    // Rename in place on the server: Return opens the field, the new name commits.
    right.setSelection({home + QStringLiteral("/local.txt")});
    ASSERT_TRUE(files->rightCommands()->returnPressed());
    QQuickItem *field = main.waitFor(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    right.setNewName(QStringLiteral("renamed.txt"));
    files->rightCommands()->commitRename();
    ASSERT_TRUE(eventually([&] { return QFile::exists(home + QStringLiteral("/renamed.txt")); }));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/local.txt")));

    // A file dropped from the desktop's file manager onto the server's pane is copied there.
    QFile dropped(here.filePath(QStringLiteral("dropped.txt")));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    dropped.write("dropped in");
    dropped.close();
    QQuickItem *rightPane = main.item(QStringLiteral("rightPane"));
    ASSERT_NE(rightPane, nullptr);
    ASSERT_TRUE(
        main.dropFiles(WindowDriver::within(rightPane, QStringLiteral("paneTable")), {QUrl::fromLocalFile(dropped.fileName())}));
    ASSERT_TRUE(eventually([&] { return contentsOf(home + QStringLiteral("/dropped.txt")) == "dropped in"; }));

    // A file only root may read opens through the administrator password sheet, read-only.
    if (!sudo)
        GTEST_SKIP() << "sudo could not be allowed for the throwaway account";
    ASSERT_TRUE(eventually([&] { return lists(right, home + QStringLiteral("/secret.conf")) && !right.loading(); }));
    // The sheet first asks sudo without a password; when that ends, the field holds the password
    // the wizard saved (the login's, which is also its sudo password). Typed before then, a
    // password would run into the saved one put in after the field's text was selected.
    files->rightCommands()->openRows({home + QStringLiteral("/secret.conf")});
    QQuickItem *password = main.waitFor(QStringLiteral("adminPassword"), 30000);
    ASSERT_NE(password, nullptr);
    ASSERT_TRUE(eventually([&] { return WindowDriver::textOf(password) == rig.account.password(); }))
        << "the field holds " << WindowDriver::textOf(password).size() << " characters";
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("adminConfirm"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("adminConfirm")));
    ASSERT_TRUE(eventually([&] { return right.inAdminMode(); }))
        << WindowDriver::allText(main.item(QStringLiteral("adminProblem"))).toStdString();
    QQuickItem *preview = main.waitFor(QStringLiteral("adminPreviewText"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(WindowDriver::textOf(preview), QStringLiteral("root only"));
    EXPECT_FALSE(main.isShown(QStringLiteral("adminPassword")));
}
