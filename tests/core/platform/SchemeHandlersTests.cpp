// Which desktop application opens a scheme: the first list that names a default with an existing
// entry wins, and the entry's Name is shown.

#include "core/platform/SchemeHandlers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Lays out a user list, a system list and application entries in a temporary folder, then asks one
// SchemeHandlers for the names behind several links. The helper makes missing parent folders, and
// its file is closed on return, so the texts are complete before the handlers are built.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

TEST(SchemeHandlers, FirstListWithAnExistingEntryWins)
{
    QTemporaryDir dir;
    const QString userConfig = dir.filePath(QStringLiteral("config"));
    const QString systemConfig = dir.filePath(QStringLiteral("xdg"));
    const QString data = dir.filePath(QStringLiteral("share"));
    // gone.desktop has no entry file, so mailto must move on to mail.desktop in the same list. tel
    // stands only under the added associations, though its entry exists.
    write(userConfig + QStringLiteral("/mimeapps.list"),
          "[Added Associations]\nx-scheme-handler/tel=dialer.desktop\n"
          "[Default Applications]\nx-scheme-handler/mailto=gone.desktop;mail.desktop;\n"
          "x-scheme-handler/zoommtg=../evil.desktop\n");
    // mailto has an existing entry here too, so the answer Mail rather than Other shows that the
    // user's list comes first.
    write(systemConfig + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/mailto=other.desktop\nx-scheme-handler/sms=texts.desktop\n");
    // The Name in the action section must not replace the one in the main section.
    write(data + QStringLiteral("/applications/mail.desktop"),
          "[Desktop Entry]\nName=Mail\nExec=mail %u\n[Desktop Action x]\nName=No\n");
    write(data + QStringLiteral("/applications/other.desktop"), "[Desktop Entry]\nName=Other\n");
    // Spaces around the equals sign are not part of the name.
    write(data + QStringLiteral("/applications/texts.desktop"), "[Desktop Entry]\nName = Texts\n");
    write(data + QStringLiteral("/applications/dialer.desktop"), "[Desktop Entry]\nName=Dialer\n");

    const SchemeHandlers handlers({userConfig, systemConfig}, {data});
    EXPECT_EQ(handlers.appName(QUrl(QStringLiteral("mailto:a@example.com"))), QStringLiteral("Mail"));
    // QUrl lowers the scheme, so SMS finds the sms line, which only the system list has.
    EXPECT_EQ(handlers.appName(QUrl(QStringLiteral("SMS:+1"))), QStringLiteral("Texts"));
    // Only defaults count, and an entry outside the applications folders is never read.
    EXPECT_EQ(handlers.appName(QUrl(QStringLiteral("tel:+1"))), std::nullopt);
    EXPECT_EQ(handlers.appName(QUrl(QStringLiteral("zoommtg://join"))), std::nullopt);
    EXPECT_EQ(handlers.appName(QUrl(QStringLiteral("nothing:here"))), std::nullopt);
}
