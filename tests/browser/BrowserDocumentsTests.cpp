// Server documents: how a name is shown, paths written inside a document, and fetching against a
// real sshd on loopback into private local copies that go with their page.

#include "../core/ssh/SshTestSupport.h"

#include "browser/BrowserDocuments.h"
#include "core/AppPaths.h"
#include "core/ssh/FileBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ssh_tests;
using Shown = BrowserDocuments::Kind::Shown;

namespace {
// Keeps the nine permission bits and drops the file type, so the result compares directly with
// 0600 or 0700. A failed stat gives 0, which matches neither, so a missing path fails the check.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
}
} // namespace

TEST(BrowserDocuments, KindByName)
{
    // Knows "makefile" in lower case only, so the /a/Makefile row passes only if kind() hands over
    // the last part of the path, already lowered.
    const BrowserDocuments::LanguageOf language = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("makefile"))
            return QStringLiteral("make");
        if (name.endsWith(QLatin1String(".sh")))
            return QStringLiteral("bash");
        return std::nullopt;
    };
    struct Case {
        const char *path;
        Shown shown;
        const char *language;
    };
    // Extensions count in any case, and svg is kept apart from the other images. Whatever has no
    // kind of its own falls back to text, with a language only where the lookup knows one: LICENSE
    // and archive.tar.gz get none.
    const Case cases[] = {
        {"/srv/README.MD", Shown::markdown, nullptr}, {"/a/notes.mdx", Shown::markdown, nullptr},
        {"/a/photo.JPEG", Shown::image, nullptr},     {"/a/logo.svg", Shown::svg, nullptr},
        {"/a/paper.pdf", Shown::pdf, nullptr},        {"/a/Makefile", Shown::text, "make"},
        {"/a/run.sh", Shown::text, "bash"},           {"/a/LICENSE", Shown::text, nullptr},
        {"/a/archive.tar.gz", Shown::text, nullptr},
    };
    for (const auto &c : cases) {
        const auto kind = BrowserDocuments::kind(QString::fromUtf8(c.path), language);
        EXPECT_EQ(kind.shown, c.shown) << c.path;
        // The null pointer is sorted out first: fromUtf8(nullptr) would give an optional that
        // holds a null string, which is not equal to an empty optional.
        EXPECT_EQ(kind.language, c.language ? std::optional<QString>(QString::fromUtf8(c.language)) : std::nullopt) << c.path;
    }
}

TEST(BrowserDocuments, ResolvesWrittenPaths)
{
    struct Case {
        const char *written, *document, *expected;
    };
    // A relative path is joined to the document's folder and then tidied. From /srv/docs, two of
    // the four ".." in the fifth row reach the root and the others stay there, which gives /x. A
    // document without a folder leaves the path relative.
    const Case cases[] = {
        {"img/a.png", "/srv/docs/readme.md", "/srv/docs/img/a.png"},
        {"../b.md", "/srv/docs/readme.md", "/srv/b.md"},
        {"/etc/hosts", "/srv/docs/readme.md", "/etc/hosts"},
        {"./a//b/./c/", "/srv/docs/readme.md", "/srv/docs/a/b/c"},
        {"../../../../x", "/srv/docs/readme.md", "/x"},
        {"img/a.png", "readme.md", "img/a.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserDocuments::resolve(QString::fromUtf8(c.written), QString::fromUtf8(c.document)),
                  QString::fromUtf8(c.expected))
            << c.written << " in " << c.document;
}

TEST(BrowserDocuments, VersionsCompareSizeAndTime)
{
    using V = BrowserDocuments::Version;
    EXPECT_EQ((V{10, std::nullopt}), (V{10, std::nullopt}));
    // A missing time equals another missing time but not a known one. Where no times are known,
    // only the size can show a change.
    EXPECT_NE((V{10, std::nullopt}), (V{10, 5u}));
    EXPECT_NE((V{10, 5u}), (V{11, 5u}));
}

class BrowserDocumentsLive : public ::testing::Test {
protected:
    QTemporaryDir home;
    testing_support::SshServer server;
    // Each of these members needs the one before: the session logs in to server, the file browser
    // runs on the session, and root lies in the server's home folder.
    std::shared_ptr<SshSession> session = logIn(server, authorizedKey(server));
    std::shared_ptr<FileBrowser> files = await(session->openFileBrowser());
    QString root = server.homeFolder() + QStringLiteral("/docs");
    const QUuid serverID = QUuid::createUuid();

    void SetUp() override
    {
        // The variable holds for the whole process. TearDown takes it away, or later tests would
        // be left with the path of a folder that home has deleted.
        qputenv("VANTLE_HOME", home.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder")));
    }
    void TearDown() override { qunsetenv("VANTLE_HOME"); }
};

TEST_F(BrowserDocumentsLive, FetchesIntoAPrivateCopyThatGoesWithItsPage)
{
    writeFile(root + QStringLiteral("/readme.md"), "# Title\n");
    const QString path = root + QStringLiteral("/readme.md");

    // copy() returns the bytes and also leaves them on disk. localCopyPath() works out the place
    // from the server's id and the path alone, so it can be asked at any time.
    EXPECT_EQ(await(BrowserDocuments::copy(files, path, serverID)), QByteArray("# Title\n"));
    const QString local = BrowserDocuments::localCopyPath(serverID, path);
    ASSERT_TRUE(QFileInfo::exists(local));
    EXPECT_TRUE(local.startsWith(AppPaths::privateTemp()));
    EXPECT_EQ(QFileInfo(local).fileName(), QStringLiteral("readme.md"));
    EXPECT_EQ(modeOf(local), 0600u);
    // Climbs from the copy's folder until the path is no longer than privateTemp(), so that folder
    // itself is not checked. The file's own mode would not keep others from listing names, hence
    // 0700 on each folder between.
    for (QString folder = QFileInfo(local).path(); folder.size() > AppPaths::privateTemp().size();
         folder = QFileInfo(folder).path())
        EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);

    // A later fetch replaces the copy.
    writeFile(path, "# Changed\n");
    EXPECT_EQ(await(BrowserDocuments::copy(files, path, serverID)), QByteArray("# Changed\n"));

    // Another path of the same name gets its own folder.
    writeFile(root + QStringLiteral("/folder/readme.md"), "other");
    EXPECT_NE(BrowserDocuments::localCopyPath(serverID, root + QStringLiteral("/folder/readme.md")), local);

    BrowserDocuments::removeCopy(serverID, path);
    EXPECT_FALSE(QFileInfo::exists(local));
    // The folder made for this copy has to go too, or an empty one would stay behind for each
    // page.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(local).path()));
}

TEST_F(BrowserDocumentsLive, VersionsAndFailures)
{
    writeFile(root + QStringLiteral("/a.txt"), "12345");
    const auto version = await(BrowserDocuments::version(files, root + QStringLiteral("/a.txt")));
    EXPECT_EQ(version.size, 5u);
    EXPECT_TRUE(version.modified);

    // Written out because the message matters as well as the throw. It names the folder by the
    // last part of its path, not by the whole path.
    try {
        await(BrowserDocuments::version(files, root + QStringLiteral("/folder")));
        ADD_FAILURE() << "a folder has no version";
    } catch (const std::exception &error) {
        EXPECT_EQ(errorText(error), QStringLiteral("folder is a folder."));
    }
    EXPECT_ANY_THROW(await(BrowserDocuments::copy(files, root + QStringLiteral("/missing.md"), serverID)));
    EXPECT_ANY_THROW(await(BrowserDocuments::version(files, root + QStringLiteral("/missing.md"))));
}
