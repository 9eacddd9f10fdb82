// Destinations for files arriving on this computer that never overwrite anything.

#include "ReplyTestSupport.h"

#include "chat/reply/UniqueFileURL.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest makes a new fixture for each test, so each starts with an empty temporary folder that
// is removed at its end.
class UniqueFileURLTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QUrl folder() const { return QUrl::fromLocalFile(dir.path()); }
    void touch(const char *name) const
    {
        // Opening for writing creates the empty file, and the destructor closes it.
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QUrl in(const char *name) const { return QUrl::fromLocalFile(dir.filePath(QString::fromUtf8(name))); }
    // Gives only the last part of the path, or "<refused>" when no URL came back.
    QString name(const QString &suggested, bool spaced, const QSet<QUrl> &avoid = {}) const
    {
        const auto url = uniqueFileURL(suggested, folder(), spaced, avoid);
        return url ? QFileInfo(url->toLocalFile()).fileName() : QStringLiteral("<refused>");
    }
};

} // namespace

TEST_F(UniqueFileURLTest, FreeNamesAndNumberedVariants)
{
    // The 2 is taken before the plain name is. "report.pdf" is therefore still free at first, and
    // once it exists the next free number is 3.
    touch("report 2.pdf");
    EXPECT_EQ(name(QStringLiteral("report.pdf"), true), QStringLiteral("report.pdf"));
    touch("report.pdf");
    EXPECT_EQ(name(QStringLiteral("report.pdf"), true), QStringLiteral("report 3.pdf"));
    // The spaced form counts from 2, the one in brackets from 1.
    EXPECT_EQ(name(QStringLiteral("report.pdf"), false), QStringLiteral("report (1).pdf"));
    // URLs to avoid count as taken although no such file exists: 1 and 2 are skipped.
    EXPECT_EQ(name(QStringLiteral("report.pdf"), false, {in("report (1).pdf"), in("report (2).pdf")}),
              QStringLiteral("report (3).pdf"));
    EXPECT_EQ(name(QStringLiteral("free.txt"), true, {in("free.txt")}), QStringLiteral("free 2.txt"));

    touch("Makefile");
    EXPECT_EQ(name(QStringLiteral("Makefile"), true), QStringLiteral("Makefile 2"));
    EXPECT_EQ(name(QStringLiteral("Makefile"), false), QStringLiteral("Makefile (1)"));
    touch("archive.tar.gz");
    // The number goes before the last suffix only.
    EXPECT_EQ(name(QStringLiteral("archive.tar.gz"), true), QStringLiteral("archive.tar 2.gz"));
    // A leading dot starts the name, not a suffix, so the number goes at the end.
    touch(".env");
    EXPECT_EQ(name(QStringLiteral(".env"), true), QStringLiteral(".env 2"));
    // A folder takes up a name just as a file does.
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    EXPECT_EQ(name(QStringLiteral("folder"), false), QStringLiteral("folder (1)"));
}

TEST_F(UniqueFileURLTest, NamesStayInsideTheFolder)
{
    // Only the last part of a suggestion is used, with slashes and backslashes both separating and
    // a trailing slash ignored.
    EXPECT_EQ(name(QStringLiteral("../../etc/passwd"), true), QStringLiteral("passwd"));
    EXPECT_EQ(name(QStringLiteral("..\\..\\evil.bat"), true), QStringLiteral("evil.bat"));
    EXPECT_EQ(name(QStringLiteral("dir/"), true), QStringLiteral("dir"));
    EXPECT_EQ(name(QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt"), true), QStringLiteral("ab.txt"));
    // "a/.." is refused for its last part; it is not resolved to the folder.
    for (const char *refused : {"", ".", "..", "/", "../", "a/.."})
        EXPECT_EQ(name(QString::fromUtf8(refused), true), QStringLiteral("<refused>")) << refused;
    const auto url = uniqueFileURL(QStringLiteral("x.txt"), folder(), true);
    ASSERT_TRUE(url);
    // The names above leave out the folder, so this checks where the file would stand.
    EXPECT_EQ(QFileInfo(url->toLocalFile()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}
